#include "support/ToastText.h"

#include "app/controls/Toast.h"

#include <QLabel>
#include <QWidget>

QString shownToastText()
{
    QWidget* toast = Toast::current();
    const QLabel* label = toast ? toast->findChild<QLabel*>(QStringLiteral("ToastText")) : nullptr;
    return label ? label->text() : QString();
}
