#pragma once

#include <QWidget>

// A 1-pixel separator line in the hairline grey of the current appearance, as wide as its
// layout makes it.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
