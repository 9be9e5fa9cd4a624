#pragma once

#include "app/controls/HoverControl.h"

#include <QFont>
#include <QString>

// A text button shaped as a pill, 32 high and as wide as its title plus 18 on each side.
// Filled: coral, deeper coral under the pointer, white text. Plain: the tile grey with a
// hairline border, the hover grey under the pointer, text in the label colour. 80% opaque
// while pressed.
class PillButton : public HoverControl {
    Q_OBJECT
public:
    PillButton(const QString& title, bool filled, QWidget* parent = nullptr);

    bool isFilled() const { return m_filled; }
    QString title() const { return m_title; }
    void setTitle(const QString& title);

    // 13 px semibold.
    static QFont titleFont();
    static constexpr int pillHeight = 32;
    static constexpr int inset = 18;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_filled;
    QString m_title;
};
