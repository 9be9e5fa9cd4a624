#pragma once

#include <QWidget>

class ToneLabel;

// The small "Скоро" badge that stands in a row's place of the control for an option that is
// not available yet: 18 high, 8 on both sides of the text, the hover grey, corner radius 8.
class SoonBadge : public QWidget {
    Q_OBJECT
public:
    explicit SoonBadge(QWidget* parent = nullptr);

    ToneLabel* label = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
