#pragma once

#include <QString>
#include <QWidget>

// A one-line hint on a dark pill: white 12.5 pt medium text, 14 pt inset on the sides and 7
// above and below, black at 72 %, fully rounded ends. Mouse events pass through it to the
// widget below.
class HintPill : public QWidget {
    Q_OBJECT
public:
    HintPill(const QString& text, QWidget* parent);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
