#pragma once

#include <QPushButton>

#include <functional>

// A push button that runs a stored callback when clicked. With `coral` the button is the
// accent colour with white text.
class ClosureButton : public QPushButton {
    Q_OBJECT
public:
    ClosureButton(const QString& title, bool coral, std::function<void()> handler, QWidget* parent = nullptr);

    bool isCoral() const { return m_coral; }
    std::function<void()> handler;

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    bool m_coral;
};
