#include "platform/EscapeWatch.h"

#include "platform/EscapeWatchBackend.h"

#include <QMetaObject>

EscapeWatch::EscapeWatch(QObject* parent)
    : QObject(parent)
{
    // Queued to this object: a press still queued when the watch goes is dropped with it.
    backend = EscapeWatchBackend::create([this](quint32 serverTime) {
        QMetaObject::invokeMethod(
            this, [this, serverTime] { Q_EMIT escapePressed(serverTime); }, Qt::QueuedConnection);
    });
}

EscapeWatch::~EscapeWatch() = default;

bool EscapeWatch::isListening() const
{
    return backend->isListening();
}
