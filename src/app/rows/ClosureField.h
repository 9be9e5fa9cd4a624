#pragma once

#include <QLineEdit>

#include <functional>

// A one-line text field that runs `onChange` when the user ends editing (Return, or leaving
// the field after a change).
class ClosureField : public QLineEdit {
    Q_OBJECT
public:
    explicit ClosureField(QWidget* parent = nullptr);

    std::function<void()> onChange;
    // Runs onChange.
    void fire();
};
