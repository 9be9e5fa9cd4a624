/*
 * Asks the service for a newer release and turns its answer into an offer. check() builds its
 * address with versionPath(), reads the answer through releaseOf() and compares it with current();
 * a manual find goes straight to offer(), an automatic one to onFound. offer() chooses among
 * restart, replacement and download from `pending` and canReplace(). Automatic checks run only
 * once start() has set their timers, and the stored updateShown version keeps them from announcing
 * the same release again at the next check.
 */
#include "update/Updater.h"

#include "app/controls/Alert.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Cloud.h"
#include "cloud/ServiceAddress.h"
#include "cloud/ServiceRequest.h"
#include "platform/InstallFolder.h"
#include "platform/SleepAwareDelay.h"
#include "update/DesktopRegistration.h"
#include "update/VersionText.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QPointer>
#include <QSysInfo>
#include <QUrlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kFirstCheck = 5s;
constexpr auto kEvery = 6h;

// The major and minor number of the system's version ("12.0" for Debian 12).
QString systemVersion()
{
    // Missing pieces become "0": "12" gives "12.0", "12.4.1" gives "12.4", and an empty version
    // gives "0.0".
    const QStringList pieces = QSysInfo::productVersion().split(u'.');
    const QString major = pieces.value(0).isEmpty() ? u"0"_s : pieces.value(0);
    const QString minor = pieces.value(1).isEmpty() ? u"0"_s : pieces.value(1);
    return major + u'.' + minor;
}

// Percent-encodes everything but ASCII letters and digits, so ":" travels as %3A.
QString encodeAll(const QString& text)
{
    QString encoded;
    for (const char byte : text.toUtf8()) {
        // Where char is signed, bytes from 0x80 up are negative; the cast keeps them in 0 to 255,
        // so "é" becomes %C3%A9. Padding keeps two digits for small values: a line feed is %0A.
        const auto u = static_cast<unsigned char>(byte);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            encoded += QLatin1Char(char(u));
        else
            encoded += u'%' + QString::number(u, 16).toUpper().rightJustified(2, u'0');
    }
    return encoded;
}

// The release an answer announces, or none when the answer does not count.
std::optional<Updater::Release> releaseOf(const ServiceRequest::Answer& answer, const QUrl& base)
{
    if (answer.status != 200)
        return std::nullopt;
    const QJsonValue version = answer.json.value(u"version"_s);
    const QJsonValue url = answer.json.value(u"url"_s);
    if (!version.isString() || !url.isString())
        return std::nullopt;
    // Both fields come from the network and are checked before use; the version later becomes part
    // of a file name and of the text shown to the user.
    const QUrl reference(url.toString(), QUrl::StrictMode);
    if (!reference.isValid() || !VersionText::isWellFormed(version.toString()))
        return std::nullopt;
    // The service may send a relative address, so the transfer check has to look at the resolved
    // one.
    const QUrl download = base.resolved(reference);
    // The program is downloaded from here: never in clear over the network.
    if (!ServiceRequest::isTransferAddress(download))
        return std::nullopt;
    const QJsonValue notes = answer.json.value(u"notes"_s);
    return Updater::Release {version.toString(), notes.isString() ? notes.toString() : QString(), download};
}

} // namespace

Updater::Updater()
    : defaults(PrefStore::shared())
    , installFolder(InstallFolder::running())
    , processId(QCoreApplication::applicationPid())
    , quitApp([] { QCoreApplication::quit(); })
{
}

Updater::~Updater() = default;

void Updater::start()
{
    if (!installFolder.isEmpty())
        DesktopRegistration::refresh(installFolder);
    // The delayed call may come after this object is gone, hence the guarded pointer.
    const QPointer<Updater> self(this);
    SleepAwareDelay::after(kFirstCheck, this, [self] {
        if (self)
            self->check(false, true);
    });
    scheduleRepeat();
}

void Updater::scheduleRepeat()
{
    // The next round is set before the check starts, so the rhythm does not depend on how the
    // check ends. The check goes through shared(), so an instance put there by setShared()
    // receives it.
    SleepAwareDelay::after(kEvery, this, [this] {
        scheduleRepeat();
        Updater::shared().check(false, false);
    });
}

QString Updater::current() const
{
    if (!installFolder.isEmpty()) {
        // Read from the install folder at each call; a missing identity or an empty version falls
        // through to the program's own number.
        if (const auto identity = InstallFolder::identity(installFolder); identity && !identity->version.isEmpty())
            return identity->version;
    }
    const QString own = QCoreApplication::applicationVersion();
    return own.isEmpty() ? u"0"_s : own;
}

bool Updater::canReplace() const
{
    return !publicKey.isEmpty() && !installFolder.isEmpty() && InstallFolder::isReplaceable(installFolder);
}

QString Updater::versionPath(bool launch) const
{
    // The id is created at the first request and stored, so later requests from the same
    // preferences carry the same one.
    QString install = defaults.string(PrefKey::statsInstall);
    if (install.isEmpty()) {
        install = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        defaults.set(PrefKey::statsInstall, install);
    }
    QUrlQuery query;
    // QUrlQuery expects values already encoded and leaves a literal "+" alone, so encoding first
    // makes a "+" travel as %2B.
    query.addQueryItem(u"i"_s, QString::fromLatin1(QUrl::toPercentEncoding(install)));
    query.addQueryItem(u"v"_s, QString::fromLatin1(QUrl::toPercentEncoding(current())));
    query.addQueryItem(u"os"_s, QString::fromLatin1(QUrl::toPercentEncoding(systemVersion())));
    query.addQueryItem(u"a"_s, u"x86_64"_s);
    if (launch)
        query.addQueryItem(u"launch"_s, u"1"_s);
    // The leading "/" makes resolved() replace whatever path the base address has.
    return u"/api/mac/version?"_s + query.query(QUrl::FullyEncoded);
}

QCoro::Task<> Updater::check(bool manual, bool launch)
{
    const QPointer<Updater> self(this);
    const Result<QUrl> base = Cloud::base();
    std::optional<Release> release;
    if (base.ok()) {
        const QUrl url = base.value().resolved(QUrl(versionPath(launch)));
        const ServiceRequest::Answer answer
            = co_await ServiceRequest::send(m_network, ServiceRequest::Verb::get, ServiceRequest::make(url));
        if (!self)
            co_return;
        release = releaseOf(answer, base.value());
    }
    // No base address, another status and a rejected answer all arrive here alike. `available`
    // keeps its earlier value, and an automatic check stays silent.
    if (!release) {
        if (manual)
            Alert(u"Не получилось проверить"_s,
                u"Нет связи с "_s + ServiceAddress::builtIn().host() + u". Попробуйте позже."_s, {u"OK"_s})
                .run();
        co_return;
    }
    if (!VersionText::newer(release->version, current())) {
        // The service answered and has nothing newer, so an earlier find no longer holds.
        available.reset();
        if (manual)
            Alert(u"У вас последняя версия"_s, u"Quobix "_s + current() + u" — новее пока нет."_s, {u"OK"_s}).run();
        co_return;
    }
    available = release;
    if (manual) {
        offer(*release);
        co_return;
    }
    // Only automatic checks read or write this preference: a version first seen in a manual check
    // is still handed to onFound later. It is stored before the call, so it counts as shown even
    // when no handler is set.
    if (defaults.string(PrefKey::updateShown) == release->version)
        co_return;
    defaults.set(PrefKey::updateShown, release->version);
    if (onFound)
        onFound(*release);
}

void Updater::offer(const Release& release)
{
    const QString notes = release.notes.isEmpty() ? QString() : u"\n\nЧто нового:\n"_s + release.notes;
    const QString intro = u"У вас "_s + current() + u'.' + notes;
    const QString message = u"Вышла Quobix "_s + release.version;

    // An unset `pending` equals no version, so this branch needs a staged copy of exactly this
    // release; a newer one goes on to a fresh install below.
    if (pending == release.version) {
        const int chosen
            = Alert(message, intro + u"\n\nНовая версия уже скачана и встанет, когда вы закроете Quobix."_s,
                {u"Перезапустить сейчас"_s, u"Позже"_s})
                  .run();
        if (chosen == 0)
            restartIntoStaged();
        return;
    }
    if (canReplace()) {
        const int chosen = Alert(message,
            intro + u"\n\nQuobix скачает новую версию, заменит себя и откроется снова — секунд за десять."_s,
            {u"Обновить сейчас"_s, u"При следующем запуске"_s, u"Позже"_s})
                               .run();
        // Both of the first two buttons install; only button 0 asks for the restart.
        if (chosen == 0 || chosen == 1)
            install(release, chosen == 0);
        return;
    }
    // A build without the release key cannot tell a release from a forgery: it leaves the
    // install to the user and says why.
    const QString unchecked
        = publicKey.isEmpty() ? u"\n\nЭта сборка Quobix не может сама проверить подлинность обновлений."_s : QString();
    const int chosen = Alert(message,
        intro + unchecked + u"\n\nСкачаем файл и откроем его — перетащите Quobix в «"_s + InstallFolder::programsPlace()
            + u"» с заменой."_s,
        {u"Скачать"_s, u"Позже"_s})
                           .run();
    if (chosen == 0)
        download(release);
}

void Updater::report(const QString& code)
{
    const Result<QUrl> base = Cloud::base();
    if (!base.ok())
        return;
    // versionPath() already ends in a query, so "&err=" simply extends it: "verify:id" is sent as
    // "&err=verify%3Aid".
    const QUrl url = base.value().resolved(QUrl(versionPath(false) + u"&err="_s + encodeAll(code)));
    // Its own network access, so the report outlives whoever asked for it.
    [](QUrl to) -> QCoro::Task<> {
        // The address is a parameter, not a capture, because the lambda object is gone once the
        // call returns while the coroutine keeps its own copy. The network access lives in the
        // same frame until the answer arrives.
        QNetworkAccessManager network;
        co_await ServiceRequest::send(network, ServiceRequest::Verb::get, ServiceRequest::make(to));
    }(url);
}
