#include "platform/Appearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>

namespace {

class PaletteWatch final : public QObject {
public:
    PaletteWatch(QObject* context, std::function<void()> changed)
        : QObject(context)
        , changed(std::move(changed))
    {
        qGuiApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
            changed();
        return false;
    }

private:
    std::function<void()> changed;
};

} // namespace

namespace Appearance {

Kind of(const QPalette& palette)
{
    const double window = palette.color(QPalette::Window).lightnessF();
    const double text = palette.color(QPalette::WindowText).lightnessF();
    if (window < 0.5 && text >= 0.5)
        return Kind::dark;
    if (window >= 0.5 && text < 0.5)
        return Kind::light;
    return Kind::neither;
}

Kind current()
{
    return of(QGuiApplication::palette());
}

bool isDark(Kind kind)
{
    return kind == Kind::dark;
}

bool isDark()
{
    return isDark(current());
}

void onChange(QObject* context, std::function<void()> changed)
{
    if (qGuiApp && context)
        new PaletteWatch(context, std::move(changed));
}

} // namespace Appearance
