#pragma once

#include "app/controls/Alert.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "support/AlertAnswers.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDialog>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

// The picture in encoded bytes, and the format the reader recognised.
inline QImage decoded(const QByteArray& bytes, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

// Preferences set for the life of the object; the keys are removed again afterwards, so the
// registered defaults apply to the next test.
class PrefScope {
public:
    PrefScope() { RecSettings::registerDefaults(); }
    ~PrefScope()
    {
        for (const QString& key : keys)
            PrefStore::shared().remove(key);
    }
    template <class Value>
    PrefScope& set(const char* key, Value value)
    {
        PrefStore::shared().set(QString::fromLatin1(key), value);
        keys << QString::fromLatin1(key);
        return *this;
    }

private:
    QStringList keys;
};

// An environment variable set (or removed, with a null value) for the life of the object.
class EnvScope {
public:
    EnvScope(const char* name, const QByteArray& value)
        : name(name)
        , saved(qgetenv(name))
        , wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvScope()
    {
        if (wasSet)
            qputenv(name, saved);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    QByteArray saved;
    bool wasSet;
};

// Runs `answer` on the first widget of type T that is shown as the modal widget, or as a
// child of `parent` when given, from the event loop. Should none come within a minute, the
// modal widget up then is rejected, so that a test fails instead of waiting for ever.
template <class T>
void answerWhenShown(std::function<void(T&)> answer, QWidget* parent = nullptr)
{
    auto* poll = new QTimer(qApp);
    QPointer<QWidget> owner(parent);
    auto deadline = std::make_shared<QDeadlineTimer>(60000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, owner, answer, deadline] {
        T* found = owner ? owner->findChild<T*>() : qobject_cast<T*>(QApplication::activeModalWidget());
        if (found && found->isVisible()) {
            poll->deleteLater();
            poll->stop();
            answer(*found);
        } else if (deadline->hasExpired()) {
            poll->deleteLater();
            poll->stop();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    });
    poll->start(20);
}

// A picture with a different colour in each quarter, so that a moved, scaled or cropped copy
// shows.
inline QImage quarters(int width, int height, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixelColor(x, y,
                right ? (bottom ? QColor(20, 200, 60) : QColor(230, 40, 30))
                      : (bottom ? QColor(250, 220, 10) : QColor(30, 60, 220)));
        }
    }
    return image;
}
