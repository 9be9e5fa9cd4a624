#pragma once

#include <QAbstractButton>
#include <QPointer>

// The small round "?" button beside a preference's title. A click opens a popover with the
// help text, 280 wide, above the button (below when there is no room above); a click
// anywhere else closes it. Accessibility label "Что это".
class HelpButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HelpButton(const QString& help, QWidget* parent = nullptr);

    QString help() const { return m_help; }
    // Opens the popover; returns it (it deletes itself when it closes).
    QWidget* showHelp();
    // The popover while it is open.
    QWidget* popover() const { return m_popover; }

    static constexpr int side = 16;
    static constexpr int popoverTextWidth = 280;

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_help;
    QPointer<QWidget> m_popover;
};
