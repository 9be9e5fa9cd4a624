#include "settings/WelcomeWindow.h"

#include "app/controls/Chip.h"
#include "app/controls/PillButton.h"
#include "app/controls/ToneLabel.h"
#include "app/look/Brand.h"
#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolArt.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Cloud.h"
#include "platform/ActivationPolicy.h"
#include "settings/ActionTile.h"
#include "settings/ToggleChip.h"
#include "settings/WelcomePanel.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kWidth = 560;
constexpr int kRowWidth = kWidth - 2 * 28;

// A round badge: the soft coral disc with the account's initial, or the person symbol.
class Avatar : public QWidget {
public:
    explicit Avatar(const QString& initial)
        : m_initial(initial)
    {
        setObjectName(QStringLiteral("WelcomeAvatar"));
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::coralSoft());
        painter.drawEllipse(QRectF(rect()));
        if (m_initial.isEmpty()) {
            SymbolArt::draw(painter, QStringLiteral("person.fill"), QRectF(9, 9, 16, 16), Brand::coral());
            return;
        }
        painter.setPen(Brand::coral());
        painter.setFont(PixelFont::make(14, QFont::Bold));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

QLabel* textLabel(const QString& text, LabelColor::Tone tone, const QFont& font, const char* name)
{
    auto* label = new ToneLabel(text, tone, font);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

WelcomeWindow::~WelcomeWindow()
{
    delete shown;
}

void WelcomeWindow::show()
{
    if (shown) {
        refreshAccount();
        shown->show();
        shown->raise();
        shown->activateWindow();
        ActivationPolicy::activateIgnoringOthers();
        return;
    }
    if (!actions)
        return;
    build();
    refreshAccount();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        shown->move(screen->availableGeometry().center() - shown->rect().center());
    shown->show();
    shown->raise();
    shown->activateWindow();
    ActivationPolicy::activateIgnoringOthers();
}

void WelcomeWindow::build()
{
    const QPointer<WelcomeWindow> self(this);
    auto* panel = new WelcomePanel;
    panel->setObjectName(QStringLiteral("WelcomeWindow"));
    panel->setWindowTitle(QStringLiteral("Quobix"));
    // Closable only, by its own button in a title strip that is part of the window: window
    // managers that draw minimise and maximise whatever a window asks for (openbox) draw
    // nothing here. Dragging the background moves it.
    panel->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    panel->willClose = [self] {
        if (self)
            self->windowWillClose();
    };
    panel->becameActive = [self] {
        if (self)
            self->refreshAccount();
    };

    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(28, 44, 28, 22);
    stack->setSpacing(0);
    stack->addWidget(header());
    stack->addSpacing(26);
    stack->addWidget(sectionTitle(QStringLiteral("Снимок"), nullptr));
    stack->addSpacing(10);
    stack->addWidget(
        tiles({{"rectangle.dashed", "Область", "4", &Actions::area}, {"macwindow", "Окно", "5", &Actions::window},
                  {"display", "Весь экран", "6", &Actions::screen}},
            false));
    stack->addSpacing(24);

    auto* chips = new QWidget;
    auto* chipLine = new QHBoxLayout(chips);
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->setSpacing(6);
    chipLine->addWidget(
        new ToggleChip(QStringLiteral("mic.fill"), QStringLiteral("Микрофон"), QLatin1String(PrefKey::mic)));
    chipLine->addWidget(new ToggleChip(
        QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Звук компьютера"), QLatin1String(PrefKey::sound)));
    auto* settings = new Chip(QStringLiteral("slider.horizontal.3"), QStringLiteral("Настройки"), true);
    settings->setObjectName(QStringLiteral("WelcomeSettings"));
    settings->setAccessibleName(settings->title());
    settings->setToolTip(QStringLiteral("Качество, кадры, курсор, отсчёт, папка (Ctrl+,)"));
    settings->onClick = [self] {
        if (self && self->actions && self->actions->settings)
            self->actions->settings();
    };
    settings->refresh();
    chipLine->addWidget(settings);
    stack->addWidget(sectionTitle(QStringLiteral("Запись"), chips));
    stack->addSpacing(10);
    stack->addWidget(
        tiles({{"rectangle.dashed", "Область", "7", &Actions::recArea}, {"macwindow", "Окно", "8", &Actions::recWindow},
                  {"display", "Весь экран", "9", &Actions::recScreen}},
            true));
    stack->addSpacing(12);
    QLabel* hint = textLabel(
        QStringLiteral("Повторное нажатие или красная кнопка в трее останавливает запись — ссылка сразу в буфере."),
        LabelColor::Tone::tertiary, PixelFont::make(11.5), "WelcomeHint");
    hint->setWordWrap(true);
    hint->setFixedHeight(
        QFontMetrics(hint->font()).boundingRect(QRect(0, 0, kRowWidth, 1000), Qt::TextWordWrap, hint->text()).height());
    stack->addWidget(hint);
    stack->addSpacing(22);
    auto* hairline = new QWidget;
    hairline->setObjectName(QStringLiteral("WelcomeHairline"));
    hairline->setFixedHeight(1);
    hairline->setAutoFillBackground(true);
    QPalette line = hairline->palette();
    line.setColor(QPalette::Window, Brand::hairline());
    hairline->setPalette(line);
    stack->addWidget(hairline);
    stack->addSpacing(16);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("WelcomeFooterHost"));
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(host);
    m_footerHost = host;
    shown = panel;
}

QWidget* WelcomeWindow::header()
{
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);

    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("WelcomeMark"));
    const double ratio = qApp->devicePixelRatio();
    QPixmap picture = QPixmap::fromImage(Brand::mark(56, ratio));
    picture.setDevicePixelRatio(ratio);
    mark->setPixmap(picture);
    mark->setFixedSize(56, 56);
    auto* glow = new QGraphicsDropShadowEffect(mark);
    QColor shadow = Brand::coral();
    shadow.setAlphaF(0.45f);
    glow->setColor(shadow);
    glow->setBlurRadius(14 * 2);
    glow->setOffset(0, 4);
    mark->setGraphicsEffect(glow);
    line->addWidget(mark, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(textLabel(
        QStringLiteral("Quobix"), LabelColor::Tone::primary, PixelFont::make(28, QFont::Bold), "WelcomeName"));
    column->addWidget(textLabel(QStringLiteral("Снимки и записи экрана. Ссылка — сразу в буфере."),
        LabelColor::Tone::secondary, PixelFont::make(13), "WelcomeTagline"));
    column->addSpacing(6 - column->spacing());
    auto* tray = new QHBoxLayout;
    tray->setSpacing(5);
    auto* icon = new QLabel;
    const QColor ink = LabelColor::tertiary(icon->palette());
    icon->setPixmap(Brand::statusIcon(ink).pixmap(18, 18));
    icon->setFixedSize(18, 18);
    tray->addWidget(icon);
    tray->addWidget(textLabel(QStringLiteral("живёт в трее вверху экрана"), LabelColor::Tone::tertiary,
        PixelFont::make(11.5), "WelcomeTrayHint"));
    tray->addStretch(1);
    column->addLayout(tray);
    line->addLayout(column, 1);
    return box;
}

QWidget* WelcomeWindow::sectionTitle(const QString& caption, QWidget* trailing)
{
    auto* box = new QWidget;
    box->setFixedWidth(kRowWidth);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    QFont font = PixelFont::make(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    QLabel* label = textLabel(caption.toUpper(), LabelColor::Tone::secondary, font, "WelcomeCaption");
    line->addWidget(label, 0, Qt::AlignVCenter);
    if (trailing) {
        line->addStretch(1);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return box;
}

QWidget* WelcomeWindow::tiles(std::initializer_list<TileItem> items, bool record)
{
    const QPointer<WelcomeWindow> self(this);
    auto* row = new QWidget;
    row->setFixedWidth(kRowWidth);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    for (const TileItem& item : items) {
        // The caps name the shortcuts these commands are born with, not the user's own.
        auto* tile = new ActionTile(QLatin1String(item.symbol), QString::fromUtf8(item.title),
            {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QLatin1String(item.key)}, record);
        const auto action = item.action;
        tile->onClick = [self, action] {
            if (!self)
                return;
            self->orderOut();
            if (self && self->actions && (*self->actions).*action)
                ((*self->actions).*action)();
        };
        line->addWidget(tile, 1);
    }
    return row;
}

void WelcomeWindow::refreshAccount()
{
    if (!m_footerHost)
        return;
    if (m_footer) {
        // Later: the footer's own button may be the one asking for this rebuild.
        m_footer->hide();
        m_footer->setParent(nullptr);
        m_footer->deleteLater();
    }
    Cloud& cloud = Cloud::shared();
    const bool signedIn = cloud.defaults.contains(QLatin1String(PrefKey::email));
    const QString email = signedIn ? cloud.defaults.string(QLatin1String(PrefKey::email)) : QString();
    const bool waiting = !signedIn && cloud.isWaiting();

    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("WelcomeFooter"));
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(new Avatar(email.isEmpty() ? QString() : email.left(1).toUpper()), 0, Qt::AlignVCenter);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    labels->addWidget(textLabel(signedIn ? email : QStringLiteral("Аккаунт не подключён"), LabelColor::Tone::primary,
        PixelFont::make(13, QFont::Medium), "WelcomeAccountName"));
    const QString status = signedIn ? QStringLiteral("Снимки и ролики загружаются в твоё облако Quobix")
        : waiting ? QStringLiteral("Ждём, когда откроешь ссылку из письма…")
                  : QStringLiteral("Войди, чтобы делиться ссылками — аккаунт тот же, что в расширении");
    QLabel* statusLabel = textLabel(status, LabelColor::Tone::secondary, PixelFont::make(11.5), "WelcomeAccountStatus");
    statusLabel->setWordWrap(true);
    labels->addWidget(statusLabel);
    line->addLayout(labels, 1);
    auto* button = new PillButton(signedIn ? QStringLiteral("Выйти")
            : waiting                      ? QStringLiteral("Отменить")
                                           : QStringLiteral("Войти"),
        !signedIn && !waiting);
    button->setObjectName(QStringLiteral("WelcomeAccountButton"));
    button->setAccessibleName(button->title());
    const QPointer<WelcomeWindow> self(this);
    button->onClick = [self] {
        if (self && self->actions && self->actions->account)
            self->actions->account();
        // The footer shows whatever state the account action left.
        if (self)
            self->refreshAccount();
    };
    line->addWidget(button, 0, Qt::AlignVCenter);
    // The status wraps within what the avatar and the button leave; its height is fixed to
    // the lines it takes there, so the window's height can be read off the rows' hints.
    const int textWidth = kRowWidth - 34 - button->sizeHint().width() - 2 * line->spacing();
    statusLabel->setFixedHeight(QFontMetrics(statusLabel->font())
                                    .boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, status)
                                    .height());
    m_footerHost->layout()->addWidget(footer);
    m_footer = footer;
    fitHeight();
}

void WelcomeWindow::fitHeight()
{
    if (!shown)
        return;
    // As tall as the rows want at the fixed width.
    QLayout* rows = shown->layout();
    rows->invalidate();
    rows->activate();
    shown->setFixedSize(kWidth, std::max(rows->totalSizeHint().height(), rows->totalMinimumSize().height()));
}

void WelcomeWindow::windowWillClose()
{
    if (shown)
        shown->deleteLater();
    shown = nullptr;
    m_footer = nullptr;
    m_footerHost = nullptr;
}
