#pragma once

#include <QWidget>

#include <functional>

class WelcomeCloseButton;

// The welcome window's own window: the window colour with a soft coral glow spreading from
// its top left corner, a close button in its top right corner, movable by dragging its
// background. Tells `willClose` when it is closed.
class WelcomePanel : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePanel(QWidget* parent = nullptr);

    std::function<void()> willClose;
    std::function<void()> becameActive;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    WelcomeCloseButton* m_close;
};
