#pragma once

#include <QComboBox>

#include <functional>

// A pop-up list that runs `onChange` when the user picks an item (not when the program
// selects one).
class ClosurePopup : public QComboBox {
    Q_OBJECT
public:
    explicit ClosurePopup(QWidget* parent = nullptr);

    std::function<void()> onChange;
    // Runs onChange.
    void fire();
};
