#pragma once

#include <QString>
#include <QWidget>

// The countdown's overlay: a 160 × 160 dark circle with a coral ring, the caption above a
// large number. Click-through, never takes focus. Translucent with a compositing manager;
// without one the window is cut to the circle and drawn opaque.
class CountdownView : public QWidget {
    Q_OBJECT
public:
    explicit CountdownView(const QString& caption);

    void setNumber(const QString& number);
    QString number() const { return m_number; }
    QString caption() const { return m_caption; }

    static constexpr int side = 160;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QString m_number;
    bool m_translucent;
};
