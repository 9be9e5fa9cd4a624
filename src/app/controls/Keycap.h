#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

// A small key cap showing one key symbol, styled for light or dark mode: white with a crisp
// one-pixel shadow line under its lower edge in light mode, a faint translucent cap without a
// shadow in dark mode. The cap is 20 high; the widget keeps one more row below for the shadow
// so that caps in a row line up in both modes.
class Keycap : public QWidget {
    Q_OBJECT
public:
    explicit Keycap(const QString& text, QWidget* parent = nullptr);

    // Restyles the cap for the current palette; runs again on every palette change.
    void updateLayer();
    bool isDark() const { return dark; }

    // One cap per text, in order, 3 apart, in a plain widget (empty for no texts).
    static QWidget* row(const QStringList& texts, QWidget* parent = nullptr);

    QLabel* label = nullptr;

    static constexpr int capHeight = 20;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool dark = false;
};
