#pragma once

#include "app/controls/HoverControl.h"

#include <QFont>
#include <QString>

#include <functional>
#include <optional>

// A small pill with an optional symbol and a title, highlighted while `isOn` holds (filters
// and toggles). As wide as its content plus the side inset on both sides, never narrower
// than its minimum width, the content centred:
//
//               height  min width  inset  title (medium)  symbol (semibold)
//   compact       24        24       10        11.5             10
//   regular       30        52       14        13               11.5
//
// On: coral-tinted fill and a coral border; off: the tile grey (the hover grey under the
// pointer) and a hairline border. The fill and border follow `isOn` at every repaint; the
// colours of the title and symbol only at refresh().
class Chip : public HoverControl {
    Q_OBJECT
public:
    // `symbol`: a name from the icon set; one the set does not have leaves an empty space.
    Chip(const std::optional<QString>& symbol, const QString& title, bool compact, QWidget* parent = nullptr);

    // The highlight test; always false until the owner sets it. Call refresh() afterwards
    // and whenever the state behind it changes.
    std::function<bool()> isOn = [] { return false; };
    // Re-reads isOn, re-colours the title and symbol and repaints.
    void refresh();

    QString title() const { return m_title; }
    bool isCompact() const { return m_compact; }
    bool hasSymbol() const { return m_symbol.has_value(); }
    // Whether the title and symbol show the "on" colours (as of the last refresh()).
    bool showsOn() const { return m_textOn; }

    int chipHeight() const { return m_compact ? 24 : 30; }
    int minimumChipWidth() const { return m_compact ? 24 : 52; }
    int inset() const { return m_compact ? 10 : 14; }
    QFont titleFont() const;
    // The side of the square the symbol is drawn in.
    int symbolSide() const { return m_compact ? 12 : 14; }
    static constexpr int spacing = 6;

    // Where the symbol and title are drawn, side by side and centred.
    QRectF contentRect() const;
    QRectF symbolRect() const;
    QRectF titleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double titleWidth() const;
    double contentWidth() const;

    std::optional<QString> m_symbol;
    QString m_title;
    bool m_compact;
    bool m_textOn = false;
};
