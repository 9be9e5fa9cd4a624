#pragma once

#include "app/controls/HoverControl.h"
#include "platform/AudioInputs.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

// The field that names the chosen microphone ("rec.micDevice", else the system's default
// input) and, when clicked, pops up the list of microphones with the system default first.
// The stored identifier is its only state. With `turnsOnMic`, a pick also switches "mic" on
// and the field looks dimmed while "mic" is off.
class MicPicker : public HoverControl {
    Q_OBJECT
public:
    MicPicker(bool compact, bool turnsOnMic, QWidget* parent = nullptr);
    ~MicPicker() override;

    // Told after a pick has been stored; the picker does not refresh itself.
    std::function<void()> changed;
    // The microphones and the system's default input; tests describe others.
    std::function<QList<AudioInput>()> inputs = &AudioInputs::all;
    std::function<std::optional<AudioInput>()> defaultInput = &AudioInputs::systemDefault;

    // Reads the choice again: the name, the dimming, the tool tip.
    void refresh();
    // The menu as it pops up: a heading, "Системный по умолчанию (…)", every microphone, and a
    // note when there is none; the chosen entry (the default one for an unknown id) checked.
    std::unique_ptr<QMenu> menu();
    void openMenu();
    // Where a menu of `size` pops up: its top-left corner in Qt's global coordinates, 4 pt below
    // the field as the display server shows it (above it where the screen ends first), on the
    // field's screen whatever that screen's scale and place.
    QPoint menuPlace(QSize size) const;
    // Stores `id` ("" is the system default) and, with `turnsOnMic`, "mic" on; then `changed`.
    void pick(const QString& id);

    // The device the field names; none when there is no microphone at all.
    std::optional<AudioInput> device() const;
    QString shownName() const { return m_name; }
    // 0.95, or 0.6 while dimmed.
    double inkOpacity() const { return m_opacity; }
    bool turnsOnMic() const { return m_turnsOnMic; }
    QMenu* openedMenu() const { return m_open.get(); }

    static constexpr int fullHeight = 32;
    static constexpr int compactHeight = 36;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_compact;
    bool m_turnsOnMic;
    QString m_name;
    double m_opacity = 0.95;
    std::unique_ptr<QMenu> m_open;
};
