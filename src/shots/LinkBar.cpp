#include "shots/LinkBar.h"

#include "app/controls/Opener.h"
#include "app/controls/Toast.h"
#include "capture/Capture.h"
#include "shots/LinkPanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kShownLinks = 3;
constexpr int kLifetimeMs = 12000;
constexpr int kBottomGap = 60;

QPointer<LinkPanel> gCurrent;

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

} // namespace

namespace LinkBar {

QString heading(qsizetype count)
{
    if (count <= kShownLinks)
        return u"Текст скопирован. Найденные ссылки:"_s;
    return u"Найдено ссылок: "_s + QString::number(count) + u", показаны первые 3"_s;
}

void close()
{
    if (LinkPanel* bar = gCurrent) {
        gCurrent = nullptr;
        bar->close(); // deletes it, and its timer with it
    }
}

void show(const QList<QUrl>& urls)
{
    close();
    if (urls.isEmpty())
        return;
    const std::optional<ScreenInfo> screen = Capture::screenUnderCursor();
    if (!screen)
        return;

    LinkPanel::Actions actions;
    actions.close = [] { LinkBar::close(); };
    actions.copy = [](const QUrl& url) {
        auto* data = new QMimeData;
        data->setText(url.toString(QUrl::FullyEncoded));
        QGuiApplication::clipboard()->setMimeData(data);
        Toast::show(u"Ссылка скопирована"_s);
    };
    actions.open = [](const QUrl& url) {
        // Only web pages leave through here, whatever the text held.
        if (isWebLink(url))
            Opener::open(url);
        LinkBar::close();
    };
    auto* bar = new LinkPanel(heading(urls.size()), urls.mid(0, kShownLinks), std::move(actions));
    const QRect frame = screen->frame;
    const int x = int(std::floor(frame.x() + frame.width() / 2.0 - bar->width() / 2.0));
    const int y = screen->available.bottom() + 1 - kBottomGap - bar->height();
    bar->move(x, y);
    bar->show();
    gCurrent = bar;
    // Its own "Ссылка скопирована" and any later notice stand above it, not over its rows.
    Toast::keepClear(bar);

    auto* timer = new QTimer(bar);
    timer->setSingleShot(true);
    // A coarse timer may be off by 5 %, over half a second on twelve.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, bar, [bar] {
        if (gCurrent == bar)
            close();
        else
            bar->close();
    });
    timer->start(kLifetimeMs);
}

QWidget* current()
{
    return gCurrent;
}

} // namespace LinkBar
