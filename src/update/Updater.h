#pragma once

#include "app/base/SharedInstance.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <optional>

class PrefStore;

// Keeps Quobix up to date: asks the web service for a newer version soon after launch, every
// six hours and on the user's command, offers it, and installs it in place (download, signature
// check, staging beside the install, a detached script that swaps the folders after quit) or
// downloads the release for the user to install by hand. One per process; main thread only,
// except the staging step, which runs on a worker thread.
class Updater : public QObject {
    Q_OBJECT
public:
    struct Release {
        QString version; // as the service wrote it; always well-formed (see VersionText)
        QString notes;   // empty when the service sent none
        QUrl download;   // absolute, https (or http to this computer)
        bool operator==(const Release&) const = default;
    };

    Updater();
    ~Updater() override;

    static Updater& shared() { return SharedInstance<Updater>::get(); }
    static void setShared(Updater* replacement) { SharedInstance<Updater>::replace(replacement); }

    // Schedules the checks (5 s from now, then every 6 h from now) and brings the desktop
    // entry, the bus activation file and the icons of the install up to date. Called once by
    // the shell at launch, after it set `isBusy` and `onFound`.
    virtual void start();
    // Asks the service. `manual`: the user's command, which offers a newer version or says why
    // not; an automatic check hands a newer version to `onFound` once per version ever.
    // `launch`: the first automatic check after start.
    virtual QCoro::Task<> check(bool manual, bool launch);
    // Shows the offer for a release: restart into a staged copy, replace in place, or download.
    virtual void offer(const Release& release);

    // Replaces the install with the release: download, check, stage, start the swap script;
    // with `restart` the application then quits and the new version starts. Returns at once.
    void install(const Release& release, bool restart);
    // Saves the release archive in Downloads and opens it. With a key, only once the archive
    // passed the installation's checks (signature, then the id and version inside); a download
    // that cannot be checked or fails the check is deleted, and an alert says why. Without a
    // key (the offer says it cannot check), unchecked, and the address goes to the browser when
    // the archive cannot be saved. Returns at once.
    void download(const Release& release);

    // The running version: the install's identity, else the program's own version, else "0".
    QString current() const;
    // Whether the install may be replaced in place (and there is a key to check releases with).
    bool canReplace() const;

    // The path and query of a version request ("/api/mac/version?i=…&v=…&os=…&a=x86_64").
    QString versionPath(bool launch) const;
    // Tells the service, without waiting, that an installation failed with `code`.
    void report(const QString& code);

    std::optional<Release> available; // the newer release found by the last successful check
    bool downloading = false;         // an installation or a manual download runs
    std::optional<QString> pending;   // the version staged beside the install, swapped in at quit

    // True while the shell records; an installation with restart waits for it to end.
    std::function<bool()> isBusy;
    // An automatic check found a version not handed over before.
    std::function<void(const Release&)> onFound;

    PrefStore& defaults;
    // What the updater acts on; the running program's own unless a test says otherwise.
    QString installFolder;         // empty: not running from an install
    QByteArray publicKey;          // the key releases must be signed with; none: install nothing
    qint64 processId = 0;          // the process the swap script waits for
    std::function<void()> quitApp; // ends the application the normal way

private:
    QCoro::Task<> runInstall(Release release, bool restart);
    QCoro::Task<> runDownload(Release release);
    QCoro::Task<> runCheckedDownload(Release release);
    // Why a checked download was not handed over: its archive or signature could not be
    // fetched, it failed the check, or it could not be saved in `folder`.
    enum class Refusal { unfetched, failedCheck, unsaved };
    void refuseDownload(const QString& code, Refusal why, const QString& folder = {});
    void failInstall(const Release& release, const QString& code);
    void restartIntoStaged();
    void scheduleRepeat();

    QNetworkAccessManager m_network;
    std::optional<qint64> m_waitingScript; // the swap script that waits for this process
};
