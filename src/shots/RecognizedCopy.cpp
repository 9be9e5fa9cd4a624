#include "shots/RecognizedCopy.h"

#include "app/controls/Toast.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "shots/LinkBar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;

constexpr auto kBusyAfter = 500ms;

} // namespace

namespace RecognizedCopy {

QString busyText()
{
    return u"Распознаю текст…"_s;
}

Plan plan(const TextGrab::Result& result, bool append, const QString& previous, bool linksOn)
{
    const bool hasCodes = !result.codes.isEmpty();
    const QString fresh = hasCodes ? result.codes.join(u'\n') : result.text;
    Plan plan;
    if (fresh.isEmpty()) {
        plan.toast = u"Текста здесь не нашлось"_s;
        return plan;
    }
    const QString before = append ? previous : QString();
    plan.clipboard = before.isEmpty() ? fresh : before + u'\n' + fresh;
    if (hasCodes || linksOn)
        plan.links = LinkBar::links(fresh);
    if (!plan.links.isEmpty())
        return plan;
    const bool appended = append && !before.isEmpty();
    if (hasCodes)
        plan.toast = appended ? u"Код прочитан и добавлен к скопированному"_s : u"Код прочитан и скопирован"_s;
    else
        plan.toast = appended ? u"Текст добавлен к скопированному"_s : u"Текст скопирован"_s;
    return plan;
}

void copy(const TextGrab::Result& result, bool append)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString previous = append ? clipboard->text() : QString();
    const Plan planned = plan(result, append, previous, PrefStore::shared().boolValue(PrefKey::ocrLinks));
    if (planned.clipboard) {
        auto* data = new QMimeData;
        data->setText(*planned.clipboard);
        clipboard->setMimeData(data);
    }
    if (!planned.links.isEmpty())
        LinkBar::show(planned.links);
    else
        Toast::show(planned.toast);
}

QCoro::Task<> readAndCopy(QImage image, std::optional<bool> breaks, bool append)
{
    // A reading that takes a while says it is under way, until its outcome is told.
    auto indicator = std::make_shared<QPointer<QWidget>>();
    auto* waiting = new QTimer;
    waiting->setSingleShot(true);
    QObject::connect(waiting, &QTimer::timeout, waiting, [indicator] { *indicator = Toast::showHeld(busyText()); });
    waiting->start(kBusyAfter);
    QCoro::Task<TextGrab::Outcome> reading = TextGrab::read(std::move(image), breaks);
    const TextGrab::Outcome outcome = co_await reading;
    delete waiting;
    Toast::dismiss(*indicator);
    if (!outcome.ok()) {
        Toast::show(u"Не получилось распознать текст"_s);
        co_return;
    }
    copy(outcome.value(), append);
}

} // namespace RecognizedCopy
