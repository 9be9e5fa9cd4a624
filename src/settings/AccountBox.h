#pragma once

#include "app/controls/HoverControl.h"

class QLabel;

// The account box at the top of the settings sidebar, 42 high: a coral circle with the
// account's initial (or "→"), the address (or "Войти") shortened in the middle when it does
// not fit, and the caption "Облако Quobix" under it. A click runs onClick.
class AccountBox : public HoverControl {
    Q_OBJECT
public:
    explicit AccountBox(QWidget* parent = nullptr);

    // Shows `email`, or the signed-out look for an empty one.
    void show(const QString& email);
    // What the box shows now.
    QString name() const { return m_name; }
    QString badge() const { return m_badge; }
    // The name as drawn, shortened to the room there is.
    QString shownName() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF nameRect() const;

    QString m_name;
    QString m_badge;
};
