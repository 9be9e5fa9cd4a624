#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class ClosureButton;

// The links bar's window: a heading with "Закрыть", then one row per link with its address
// (cut in the middle when long), "Копировать" and "Открыть", on a dark rounded panel. It floats
// above everything and never takes the keyboard focus. It only draws and reports the buttons.
class LinkPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> close;
        std::function<void(const QUrl&)> copy;
        std::function<void(const QUrl&)> open;
    };

    LinkPanel(const QString& heading, const QList<QUrl>& urls, Actions actions);

    QString heading() const { return m_heading; }
    QList<QUrl> urls() const { return m_urls; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_heading;
    QList<QUrl> m_urls;
    bool m_translucent;
};
