#pragma once

#include "app/controls/HoverControl.h"

#include <QPointer>
#include <QString>

#include <functional>

class LevelSource;
class MeterBars;

// An on/off tile of the recording panel bound to one boolean preference, which is its only
// state: every redraw reads it again. Coral when on, a faint white fill when off; 75 % opaque
// while pressed. The microphone tile carries the live level of a `LevelSource` (none: no
// level is shown), visible only while the preference is on.
class HudToggle : public HoverControl {
    Q_OBJECT
public:
    // `level` is only borrowed; it must outlive the tile or be null.
    HudToggle(const QString& symbol, const QString& title, const QString& key, LevelSource* level, bool compact,
        QWidget* parent = nullptr);

    // Told the key and the new value after a click has stored it.
    std::function<void(const QString& key, bool value)> changed;

    // Reads the preference again: colours, the meter, the level's capture (wanted exactly when
    // on and shown), the tool tip. The click does not call it; the owner does.
    void refresh();

    QString key() const { return m_key; }
    QString title() const { return m_title; }
    QString symbol() const { return m_symbol; }
    bool isCompact() const { return m_compact; }
    // How many lines the title takes at the tile's width (the compact tile shows none).
    int titleLines() const;
    bool isOn() const;
    MeterBars* meter() const;
    // The fill behind the tile in its current state.
    QColor background() const;
    // The colour of the symbol and the title as of the last refresh.
    QColor foreground() const { return m_foreground; }

    std::optional<bool> accessibleChecked() const override { return isOn(); }

    static constexpr int fullHeight = 58;
    static constexpr int compactHeight = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void flip();
    void placeMeter();

    QString m_key;
    QString m_title;
    QString m_symbol;
    bool m_compact;
    LevelSource* m_level;
    QPointer<MeterBars> m_meter;
    QColor m_foreground;
};
