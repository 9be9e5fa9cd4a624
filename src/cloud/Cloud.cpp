/*
 * Signs the user in and out and uploads images for a share link. signIn posts the address and
 * starts a SignInWait, whose outcome comes back through waitFinished; that stores the token first
 * and writes the "email" preference last. m_pollTask names the one wait whose outcome still
 * counts, so a late callback from a cancelled or replaced wait finds itself out of date and drops
 * out. upload needs "email" to be present before it reads the token.
 */
#include "cloud/Cloud.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Keychain.h"
#include "cloud/ServiceAddress.h"
#include "cloud/ServiceRequest.h"
#include "cloud/SignInWait.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Not owned: whoever sets it keeps the object alive until it is replaced or reset to null.
Cloud* gReplacement = nullptr;

const QString kNotStored = QStringLiteral(
    "Не получилось сохранить вход в хранилище паролей — проверь, что оно доступно, и попробуй ещё раз");

// Bodies are built outside the coroutines: g++ 12 cannot keep an initializer list in a
// coroutine frame.
QByteArray signInBody(const QString& address)
{
    QJsonObject body;
    body.insert(u"email"_s, address);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

Cloud::Cloud()
    : defaults(PrefStore::shared())
{
}

Cloud::~Cloud()
{
    if (m_pollTask)
        m_pollTask->cancel();
}

Cloud& Cloud::shared()
{
    if (gReplacement)
        return *gReplacement;
    // Owned by the application object, so its network access ends while Qt still runs.
    static Cloud* const instance = [] {
        // The application object must exist by the first call, or the client gets no parent. The
        // static pointer is not reset when the application deletes the client, so no call may come
        // after that.
        auto* cloud = new Cloud;
        cloud->setParent(QCoreApplication::instance());
        return cloud;
    }();
    return *instance;
}

void Cloud::setShared(Cloud* replacement)
{
    gReplacement = replacement;
}

Result<QUrl> Cloud::base()
{
    return ServiceAddress::base();
}

QCoro::Task<CloudResult<>> Cloud::signIn(QString email, std::function<void(const CloudResult<QString>&)> onDone)
{
    const QString address = email.trimmed().toLower();
    const Result<QUrl> root = base();
    if (!root.ok())
        co_return root.error();

    QNetworkRequest request = ServiceRequest::make(ServiceRequest::api(root.value(), u"/api/auth/request"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const ServiceRequest::Answer answer
        = co_await ServiceRequest::send(m_network, ServiceRequest::Verb::post, request, signInBody(address));
    if (!answer.status)
        co_return CloudError::network();
    switch (*answer.status) {
    case 200:
        break;
    case 400:
        co_return CloudError::badEmail();
    case 429:
        co_return CloudError::rateLimit();
    case 502:
        co_return CloudError::mailFailed();
    default:
        co_return CloudError::server(QString::number(*answer.status));
    }
    const QJsonValue id = answer.json.value(QLatin1String("req"));
    if (!id.isString())
        co_return CloudError::server(u"bad_json"_s);

    // The id is the service's text: it goes into the poll address as one query value, so
    // none of its characters can change the address itself.
    const QUrl poll = ServiceRequest::api(
        root.value(), u"/api/auth/poll"_s, u"req="_s + QString::fromLatin1(QUrl::toPercentEncoding(id.toString())));
    // Every failure above returns before this point and leaves an earlier wait alone. It has to
    // precede the assignment below, because it clears m_pollTask.
    cancelWait();
    auto* wait = new SignInWait(m_network, poll, this);
    // Set before start(), since waitFinished ignores a wait that is not the current one.
    m_pollTask = wait;
    wait->finished = [this, wait, address, onDone = std::move(onDone)](
                         const CloudResult<QString>& token) { waitFinished(wait, address, token, onDone); };
    wait->start();
    // Spelled out: a bare monostate would read as "no value" to the task.
    co_return CloudResult<>(std::monostate {});
}

void Cloud::waitFinished(SignInWait* wait, const QString& address, const CloudResult<QString>& token,
    const std::function<void(const CloudResult<QString>&)>& onDone)
{
    if (m_pollTask != wait)
        return;
    if (!token.ok()) {
        // Cleared before onDone runs, so the callback already sees isWaiting() as false. Deletion
        // is deferred because this code is running inside the wait's own callback.
        m_pollTask = nullptr;
        wait->deleteLater();
        if (onDone)
            onDone(token);
        return;
    }
    // The wait stays the running one until the token is kept, so a sign-out or cancel in that
    // moment still stops it (and forgets the token) before "email" is written.
    wait->storing = true;
    // The keyring may answer after either object is gone; the guarded pointers then read as null.
    // The address and onDone are copied into the lambda because the references belong to the
    // wait's callback.
    const QPointer<Cloud> self(this);
    const QPointer<SignInWait> running(wait);
    Keychain::set(token.value(), [self, running, address, onDone](bool stored) {
        if (!self || !running || self->m_pollTask != running)
            return;
        self->m_pollTask = nullptr;
        running->deleteLater();
        if (!stored) {
            // Keychain::set had already put the token in its memory copy, so a failed write must
            // be followed by clearing that copy.
            Keychain::set(std::nullopt);
            if (onDone)
                onDone(Failure {kNotStored});
            return;
        }
        self->defaults.set(PrefKey::email, address);
        if (onDone)
            onDone(address);
    });
}

bool Cloud::isWaiting() const
{
    return !m_pollTask.isNull();
}

void Cloud::cancelWait()
{
    SignInWait* wait = m_pollTask;
    m_pollTask = nullptr;
    if (!wait)
        return;
    // The token is already on its way to the keyring. Keyring steps run in order, so this removal
    // follows the write and wins.
    if (wait->storing)
        Keychain::set(std::nullopt);
    wait->cancel();
}

void Cloud::signOut()
{
    // Comes first, so a sign-in about to finish cannot write "email" again after it is removed.
    cancelWait();
    Keychain::set(std::nullopt);
    defaults.remove(PrefKey::email);
}

QCoro::Task<CloudResult<QUrl>> Cloud::upload(QByteArray png)
{
    if (!defaults.contains(PrefKey::email))
        co_return CloudError::notSignedIn();
    const Result<QUrl> root = base();
    if (!root.ok())
        co_return root.error();
    const Result<std::optional<QString>> token = co_await Keychain::token();
    if (!token.ok())
        co_return token.error();

    QNetworkRequest request = ServiceRequest::make(ServiceRequest::api(root.value(), u"/api/shots"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("image/png"));
    ServiceRequest::authorize(request, token.value());
    const ServiceRequest::Answer answer
        = co_await ServiceRequest::send(m_network, ServiceRequest::Verb::post, request, png);
    if (!answer.status)
        co_return CloudError::network();
    switch (*answer.status) {
    case 200: {
        const QJsonValue text = answer.json.value(QLatin1String("url"));
        const QUrl link(text.toString(), QUrl::StrictMode);
        // A relative text such as "/s/1" can parse as a URL but has no scheme, so it is useless as
        // a share link.
        if (!text.isString() || !link.isValid() || link.isRelative())
            co_return CloudError::server(u"bad_json"_s);
        co_return link;
    }
    case 401:
        // With "email" gone, the next upload stops at the first check without touching the
        // network.
        signOut();
        co_return CloudError::notSignedIn();
    case 413:
        co_return CloudError::tooBig();
    case 429:
        co_return CloudError::dayLimit();
    default:
        co_return CloudError::server(QString::number(*answer.status));
    }
}
