/*
 * Runs a copy of the stored callback, so the callback may replace onChange while running.
 */
#include "app/rows/ClosureField.h"

ClosureField::ClosureField(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, [this] { fire(); });
}

void ClosureField::fire()
{
    if (onChange) {
        const std::function<void()> change = onChange;
        change();
    }
}
