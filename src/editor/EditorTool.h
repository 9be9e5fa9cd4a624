#pragma once

#include "app/controls/HoverControl.h"

#include <QString>

class QLabel;

// A toolbar button of the video editor: a symbol and an optional title, 30 high, at least 34
// wide. An inactive tool is drawn faint (35%) but still reports clicks: every action guards
// itself. A tool that is "on" tints its symbol coral.
class EditorTool final : public HoverControl {
    Q_OBJECT
public:
    EditorTool(const QString& symbol, const QString& title, const QString& tip, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    // A name the icon set lacks leaves the tool without a symbol.
    void setSymbol(const QString& symbol);
    bool isActive() const { return m_active; }
    // Repaints only on a change.
    void setActive(bool active);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    QString title() const;
    // The opacity the tool is drawn with when not pressed.
    double opacity() const { return m_active ? 1.0 : 0.35; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int toolHeight = 30;
    static constexpr int symbolSide = 13;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_symbol;
    QLabel* m_title = nullptr;
    bool m_active = true;
    bool m_on = false;
};
