#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The org.freedesktop.Application object of the running copy, exported with all its slots.
// The slot and parameter names are the wire names: introspection shows them as declared.
// Callers of another user get an AccessDenied error and nothing is emitted.
class AppInstanceBusObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    using QObject::QObject;

public Q_SLOTS:
    void Activate(const QVariantMap& platform_data);
    void Open(const QStringList& uris, const QVariantMap& platform_data);
    void ActivateAction(const QString& action_name, const QVariantList& parameter, const QVariantMap& platform_data);

Q_SIGNALS:
    void activated();
    void openRequested(const QStringList& urls);
    void actionRequested(const QString& action);

private:
    // Answers the call with an error unless its sender runs as this process's user.
    bool admitCaller();
};
