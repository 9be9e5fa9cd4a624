#pragma once

#include "app/base/SharedInstance.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// Checks the web service for newer versions of Quobix. One per process.
class Updater : public QObject {
    Q_OBJECT
public:
    struct Release {
        QString version;
    };

    static Updater& shared() { return SharedInstance<Updater>::get(); }
    static void setShared(Updater* replacement) { SharedInstance<Updater>::replace(replacement); }

    // Starts the automatic checks: one soon after launch, then every six hours.
    virtual void start() {}
    // Checks for a newer version; with `manual` the outcome is reported to the user.
    virtual QCoro::Task<> check(bool manual, bool launch)
    {
        (void)manual;
        (void)launch;
        co_return;
    }
    // Shows the update dialog for a release.
    virtual void offer(const Release& release) { (void)release; }

    std::optional<Release> available; // found by the last check
    std::optional<QString> pending;   // staged for installation at quit

    // Consulted before restarting for an update.
    std::function<bool()> isBusy;
    // An automatic check found a newer version.
    std::function<void(const Release&)> onFound;
};
