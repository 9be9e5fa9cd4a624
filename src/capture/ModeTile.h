#pragma once

#include "app/controls/HoverControl.h"

#include <QString>

// One numbered tile of the mode panel: 96 × 80, the symbol above the title, the number in
// the top-left corner. Coral when it is the keyboard's choice, which the pointer's hover
// neither moves nor hides.
class ModeTile : public HoverControl {
    Q_OBJECT
public:
    ModeTile(const QString& title, const QString& symbol, int number, QWidget* parent = nullptr);

    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);
    int number() const { return m_number; }
    QString title() const { return m_title; }
    // The fill in the current state.
    QColor background() const;

    static constexpr int tileWidth = 96;
    static constexpr int tileHeight = 80;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_symbol;
    int m_number;
    bool m_chosen = false;
};
