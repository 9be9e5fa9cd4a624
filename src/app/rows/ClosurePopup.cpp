/*
 * Listens to activated, which Qt emits for a user's pick but not for setCurrentIndex(), and runs
 * onChange.
 */
#include "app/rows/ClosurePopup.h"

ClosurePopup::ClosurePopup(QWidget* parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this] { fire(); });
}

void ClosurePopup::fire()
{
    if (onChange) {
        const std::function<void()> change = onChange;
        change();
    }
}
