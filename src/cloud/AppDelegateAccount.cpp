// The account side of the application delegate: the sign-in dialog, the status menu's
// account item, the sign-out confirmation and the account page in the browser.
#include "app/shell/AppDelegate.h"

#include "app/controls/Alert.h"
#include "app/controls/Opener.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Cloud.h"
#include "cloud/Keychain.h"
#include "cloud/ServiceAddress.h"

#include <QLineEdit>
#include <QTimer>

#include <qcorotask.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFieldWidth = 260;
constexpr int kFieldHeight = 24;

const QString kOk = u"OK"_s;

// Every character but an ASCII letter or digit percent-escaped as UTF-8.
QString escapedToken(const QString& token)
{
    QByteArray escaped;
    for (const char byte : token.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letterOrDigit)
            escaped += char(c);
        else
            escaped += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
    }
    return QString::fromLatin1(escaped);
}

void showAlert(const QString& message, const QString& informative)
{
    Alert(message, informative, {kOk}).run();
}

// After the dialog: sends the address and tells the user to open the link. `typed` is shown
// as typed; the client trims and lower-cases it.
QCoro::Task<> startSignIn(QPointer<AppDelegate> self, QString typed, std::function<void()> then)
{
    auto done = [self, then](const CloudResult<QString>& result) {
        if (!self)
            return;
        if (result.ok()) {
            if (then)
                QTimer::singleShot(0, self, then);
            return;
        }
        // Shown from the event loop, not from inside the client's completion.
        const QString message = result.error().message();
        QTimer::singleShot(0, self, [message] { showAlert(u"Вход не завершён"_s, message); });
    };
    const CloudResult<> started = co_await Cloud::shared().signIn(typed, done);
    if (started.ok())
        showAlert(u"Проверь почту"_s,
            u"Открой ссылку из письма на "_s + typed + u" — приложение войдёт само, это окно можно закрыть."_s);
    else
        showAlert(u"Не получилось войти"_s, started.error().message());
}

QCoro::Task<> openAccountPage()
{
    const Result<QUrl> page = ServiceAddress::page(u"account"_s);
    if (!page.ok())
        co_return;
    QUrl url = page.value();
    const Result<std::optional<QString>> token = co_await Keychain::token();
    if (token.ok() && token.value()) {
        url.setFragment(u"t="_s + escapedToken(*token.value()), QUrl::StrictMode);
        // The token must not reach a command line; the page forwards the browser instead.
        // The notice gives the page's address without the token.
        if (url.isValid())
            Opener::openPrivately(url, page.value());
        co_return;
    }
    if (url.isValid())
        Opener::open(url);
}

} // namespace

void AppDelegate::askSignIn(std::function<void()> then)
{
    Alert dialog(u"Вход в Quobix"_s, u"Пришлём на почту ссылку для входа. Аккаунт тот же, что в расширении Quobix."_s,
        {u"Прислать ссылку"_s, u"Отмена"_s});
    auto* field = new QLineEdit;
    field->setObjectName(u"email"_s);
    field->setFixedSize(kFieldWidth, kFieldHeight);
    field->setPlaceholderText(u"name@example.com"_s);
    field->setText(defaults.string(PrefKey::email));
    dialog.setAccessory(field);
    if (dialog.run() != 0)
        return;
    startSignIn(this, field->text(), std::move(then));
}

void AppDelegate::accountAction()
{
    Cloud& cloud = Cloud::shared();
    if (cloud.defaults.contains(PrefKey::email))
        signOut();
    else if (cloud.isWaiting())
        cloud.cancelWait();
    else
        askSignIn({});
}

QString AppDelegate::accountTitle() const
{
    Cloud& cloud = Cloud::shared();
    if (cloud.defaults.contains(PrefKey::email))
        return u"Выйти из Quobix ("_s + cloud.defaults.string(PrefKey::email) + u")"_s;
    if (cloud.isWaiting())
        return u"Ждём подтверждения из письма… (отменить)"_s;
    return u"Войти в Quobix…"_s;
}

void AppDelegate::signOut()
{
    const int answer = Alert(
        u"Выйти из Quobix?"_s, u"Загруженные снимки останутся в облаке и по ссылкам."_s, {u"Выйти"_s, u"Отмена"_s})
                           .run();
    if (answer == 0)
        Cloud::shared().signOut();
}

void AppDelegate::accountTapped()
{
    accountAction();
}

void AppDelegate::openCloud()
{
    openAccountPage();
}
