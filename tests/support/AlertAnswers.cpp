/*
 * Keeps a record of alerts and answers them through a watcher that captures this object, so the
 * destructor has to clear it.
 */
#include "support/AlertAnswers.h"

#include "app/controls/Alert.h"

AlertAnswers::AlertAnswers(std::function<void(Alert&)> onShown)
    : onShown(std::move(onShown))
{
    Alert::setWatcher([this](Alert& alert) {
        shown << alert.message() + " | " + alert.informativeText() + " | " + alert.buttonTitles().join(",");
        if (this->onShown)
            this->onShown(alert);
        // Taken after onShown has run, so that callback can still queue the answer for this very
        // alert.
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        const int index = alert.buttonTitles().indexOf(answer);
        if (index >= 0)
            alert.choose(index);
        else
            alert.reject();
    });
}

AlertAnswers::~AlertAnswers()
{
    Alert::setWatcher({});
}
