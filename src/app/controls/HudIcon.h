#pragma once

#include "app/controls/HoverControl.h"

#include <QString>

// A 34 × 34 symbol button for dark floating panels; the symbol is white. Solid: a dark
// translucent circle. Active: a coral square with rounded corners (it keeps the coral under
// the pointer). Under the pointer a light translucent fill, otherwise clear. 70% opaque
// while pressed. The tip is the tooltip and the accessibility label.
class HudIcon : public HoverControl {
    Q_OBJECT
public:
    HudIcon(const QString& symbol, const QString& tip, bool solid, QWidget* parent = nullptr);

    // Replaces the symbol (a name the icon set does not have shows nothing) and the tip.
    void set(const QString& symbol, const QString& tip);

    QString symbol() const { return m_symbol; }
    bool isSolid() const { return m_solid; }
    bool isActive() const { return m_active; }
    // Owners set it and then repaint the icon.
    void setActive(bool active) { m_active = active; }

    // The fill behind the symbol in the current state (transparent when there is none).
    QColor background() const;

    static constexpr int side = 34;
    static constexpr int symbolSide = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_solid;
    bool m_active = false;
};
