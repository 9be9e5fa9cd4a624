// The cloud page: the account's state and the one action that fits it.
#include "app/controls/ToneLabel.h"
#include "app/look/Brand.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/rows/ClosureButton.h"
#include "app/rows/PrefUI.h"
#include "cloud/Cloud.h"
#include "cloud/ServiceAddress.h"
#include "settings/SettingsWindow.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace {

// The cloud symbol at 44 in the accent colour.
class CloudSymbol : public QWidget {
public:
    CloudSymbol()
    {
        setObjectName(QStringLiteral("CloudSymbol"));
        setFixedSize(52, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolArt::draw(painter, QStringLiteral("cloud.fill"), rect(), Brand::coral());
    }
};

ToneLabel* centredLabel(const QString& text, LabelColor::Tone tone, const QFont& font, const char* name)
{
    auto* label = new ToneLabel(text, tone, font);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setMaximumWidth(330);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

QList<QWidget*> SettingsWindow::cloud()
{
    const QPointer<SettingsWindow> self(this);
    const QString host = ServiceAddress::builtIn().host();
    Cloud& client = Cloud::shared();
    const QString email = client.defaults.string(QLatin1String(PrefKey::email));

    if (!email.isEmpty()) {
        return {PrefUI::section(std::nullopt,
            {
                PrefUI::row(QStringLiteral("Вы вошли"), email, std::nullopt, false,
                    new ClosureButton(QStringLiteral("Выйти"), false,
                        [self] {
                            if (!self)
                                return;
                            self->actions.signOut();
                            if (self)
                                self->refill();
                        })),
                PrefUI::row(QStringLiteral("Записи и снимки в облаке"), std::nullopt, std::nullopt, false,
                    new ClosureButton(QStringLiteral("Открыть ") + host, false,
                        [self] {
                            if (self)
                                self->openSite();
                        })),
            })};
    }

    const bool waiting = client.isWaiting();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("CloudState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 70, 0, 0);
    column->setSpacing(10);
    column->addWidget(new CloudSymbol, 0, Qt::AlignHCenter);
    column->addWidget(
        centredLabel(waiting ? QStringLiteral("Проверьте почту") : QStringLiteral("Войдите, чтобы делиться по ссылке"),
            LabelColor::Tone::primary, PixelFont::make(16, QFont::DemiBold), "CloudTitle"),
        0, Qt::AlignHCenter);
    column->addWidget(
        centredLabel(waiting ? QStringLiteral("Откройте ссылку из письма, приложение войдёт само.")
                             : QStringLiteral("Пришлём ссылку на почту. Аккаунта нет — создадим при первом входе."),
            LabelColor::Tone::secondary, PixelFont::make(13), "CloudText"),
        0, Qt::AlignHCenter);
    ClosureButton* action = waiting ? new ClosureButton(QStringLiteral("Отменить вход"), false,
                                [self] {
                                    Cloud::shared().cancelWait();
                                    if (self)
                                        self->refill();
                                })
                                    : new ClosureButton(QStringLiteral("Войти или создать аккаунт…"), true, [self] {
                                          // The cloud timer rebuilds the page once the request starts its wait.
                                          if (self)
                                              self->actions.signIn();
                                      });
    column->addWidget(action, 0, Qt::AlignHCenter);
    auto* more = new ClosureButton(QStringLiteral("Подробнее на ") + host, false, [self] {
        if (self)
            self->openSite();
    });
    more->setFlat(true);
    more->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }").arg(Brand::coral().name()));
    column->addWidget(more, 0, Qt::AlignHCenter);
    return {box};
}
