#pragma once

#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "shots/markup/Annotation.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cmath>
#include <cstdlib>

// Preferences set for the life of the object; the keys are removed again afterwards, so the
// registered defaults apply to the next test.
class MarkupPrefs {
public:
    MarkupPrefs() { RecSettings::registerDefaults(); }
    ~MarkupPrefs()
    {
        for (const QString& key : keys)
            PrefStore::shared().remove(key);
    }
    MarkupPrefs& set(const char* key, bool value)
    {
        PrefStore::shared().set(QString::fromLatin1(key), value);
        keys << QString::fromLatin1(key);
        return *this;
    }

private:
    QStringList keys;
};

// A painter on `image` mapped to image space: origin bottom-left, y up.
class ImageSpacePainter : public QPainter {
public:
    explicit ImageSpacePainter(QImage& image)
        : QPainter(&image)
    {
        translate(0, image.height());
        scale(1, -1);
    }
};

// The pixel at image-space (x, y), y counted from the bottom.
inline QColor pixelAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, image.height() - 1 - y);
}

inline int channelGap(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
        std::abs(a.alpha() - b.alpha())});
}

inline QImage filledImage(QSize size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

inline Annotation mark(Tool tool, QPointF from, QPointF to, const QColor& color = QColor(255, 0, 0))
{
    Annotation result;
    result.tool = tool;
    result.from = from;
    result.to = to;
    result.color = color;
    return result;
}
