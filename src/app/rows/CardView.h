#pragma once

#include <QWidget>

// The rounded card behind a section of preference rows: the tile grey with a hairline
// border, corner radius 10, in the colours of the current appearance.
class CardView : public QWidget {
    Q_OBJECT
public:
    explicit CardView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
