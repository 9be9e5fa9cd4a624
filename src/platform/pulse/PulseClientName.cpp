#include "platform/pulse/PulseClientName.h"

#include <QCoreApplication>

QByteArray pulseClientName()
{
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    return name.isEmpty() ? QByteArrayLiteral("Quobix") : name;
}
