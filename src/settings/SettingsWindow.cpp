#include "settings/SettingsWindow.h"

#include "app/controls/Opener.h"
#include "app/hotkeys/ShortcutField.h"
#include "app/look/PixelFont.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "cloud/Cloud.h"
#include "cloud/ServiceAddress.h"
#include "library/ClipboardWindow.h"
#include "platform/AccessTrust.h"
#include "platform/WindowActivation.h"
#include "settings/AccountBox.h"
#include "settings/AppChooser.h"
#include "settings/FolderChooser.h"
#include "settings/SettingsPanel.h"
#include "settings/SideItem.h"
#include "shots/ImageChooser.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr int kSidebarWidth = 214;
constexpr int kCloudPeriodMs = 1500;

// Lays the column out now rather than at the next turn of the event loop, so a scroll
// position set right after holds.
void layOutNow(QScrollArea* scroll)
{
    for (int round = 0; round < 3; ++round) {
        if (QWidget* document = scroll->widget(); document && document->layout())
            document->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// The painted sidebar: a slightly darker strip than the page.
class Sidebar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Window);
        fill = fill.lightness() > 128 ? fill.darker(106) : fill.lighter(125);
        painter.fillRect(rect(), fill);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(width() - 1, 0, width() - 1, height());
    }
};

} // namespace

SettingsWindow::SettingsWindow()
    : chooseFolderWith(&FolderChooser::choose)
    , chooseImage(&chooseImageURL)
    , openUrl([](const QUrl& url) { Opener::open(url); })
    , askKeysTrust(&AccessTrust::canWatchKeys)
    , pasteTrusted(&AccessTrust::canTypeKeys)
    , chooseApps(&AppChooser::choose)
    , askClearClipboard(&ClipboardWindow::askClear)
    , executablePath([] { return QCoreApplication::applicationFilePath(); })
{
    m_cloudTimer.setInterval(kCloudPeriodMs);
    connect(&m_cloudTimer, &QTimer::timeout, this, &SettingsWindow::cloudTick);
    connect(&AudioInputs::inputsWatch(), &AudioInputs::InputsWatch::changed, this, &SettingsWindow::microphonesChanged);
}

SettingsWindow::~SettingsWindow()
{
    if (m_shortcutList && !m_shortcutList->parent())
        delete m_shortcutList;
    delete m_window;
}

QWidget* SettingsWindow::window() const
{
    return m_window;
}

SideItem* SettingsWindow::sideItemOf(SettingsPage page) const
{
    const auto found = m_items.find(page);
    return found == m_items.end() ? nullptr : found->second;
}

QString SettingsWindow::currentCloudState()
{
    Cloud& cloud = Cloud::shared();
    return cloud.defaults.string(QLatin1String(PrefKey::email)) + QLatin1Char('|')
        + (cloud.isWaiting() ? QStringLiteral("true") : QStringLiteral("false"));
}

void SettingsWindow::show(std::optional<SettingsPage> page, bool onTop)
{
    if (!m_window)
        build();
    if (m_onTop != onTop || !m_window->isVisible()) {
        m_onTop = onTop;
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    open(page.value_or(m_page));
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    // Above our other floating windows too: the latest raised stays on top of its level. The
    // keyboard is asked for the way a pager asks, which a window manager's focus-stealing
    // prevention does not hold back while another program's window has it.
    m_window->raise();
    m_window->activateWindow();
    WindowActivation::request(m_window);
    m_cloudTimer.start();
}

void SettingsWindow::build()
{
    auto* panel = new SettingsPanel;
    panel->setObjectName(QStringLiteral("SettingsWindow"));
    panel->setWindowTitle(QStringLiteral("Настройки Quobix"));
    panel->resize(800, 660);
    panel->setMinimumSize(800, 460);
    panel->setMaximumSize(800, 4000);
    const QPointer<SettingsWindow> self(this);
    panel->willClose = [self] {
        if (self)
            self->windowWillClose();
    };

    auto* root = new QHBoxLayout(panel);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* sidebar = new Sidebar;
    sidebar->setObjectName(QStringLiteral("SettingsSidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(10, 14, 10, 12);
    side->setSpacing(0);
    m_account = new AccountBox;
    m_account->onClick = [self] {
        if (self)
            self->open(SettingsPage::cloud);
    };
    side->addWidget(m_account);
    side->addSpacing(12);
    auto makeItem = [&](SettingsPage page) {
        auto* item = new SideItem(page);
        item->onClick = [self, page] {
            if (self)
                self->open(page);
        };
        m_items[page] = item;
        return item;
    };
    auto* list = new QVBoxLayout;
    list->setSpacing(2);
    for (SettingsPage page : SettingsPages::all()) {
        if (page != SettingsPage::about)
            list->addWidget(makeItem(page));
    }
    side->addLayout(list);
    side->addStretch(1);
    side->addSpacing(8);
    side->addWidget(makeItem(SettingsPage::about));
    root->addWidget(sidebar);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 16, 0, 0);
    content->setSpacing(12);
    m_headline = new QLabel;
    m_headline->setObjectName(QStringLiteral("SettingsHeadline"));
    m_headline->setFont(PixelFont::make(20, QFont::DemiBold));
    m_headline->setContentsMargins(24, 0, 0, 0);
    content->addWidget(m_headline);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("SettingsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    auto* documentLayout = new QVBoxLayout(document);
    documentLayout->setContentsMargins(24, 4, 24, 24);
    documentLayout->setSpacing(0);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("SettingsColumn"));
    m_stack = new QVBoxLayout(m_column);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(20);
    documentLayout->addWidget(m_column);
    documentLayout->addStretch(1);
    m_scroll->setWidget(document);
    content->addWidget(m_scroll, 1);
    root->addLayout(content, 1);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
    m_window = panel;
}

void SettingsWindow::endRecordingField()
{
    if (ShortcutField* field = ShortcutField::current())
        field->end(false);
}

void SettingsWindow::open(SettingsPage page)
{
    endRecordingField();
    m_page = page;
    m_search.clear();
    for (auto& [itemPage, item] : m_items)
        item->setSelected(itemPage == page);
    if (m_headline)
        m_headline->setText(SettingsPages::title(page));
    refreshAccount();
    fill();
    if (m_scroll) {
        layOutNow(m_scroll);
        m_scroll->verticalScrollBar()->setValue(0);
    }
}

void SettingsWindow::fill()
{
    if (!m_stack)
        return;
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            view->hide();
            if (view == m_shortcutList) {
                view->setParent(nullptr);
            } else {
                // Later: the view may be the one whose click asked for this rebuild.
                view->setParent(nullptr);
                view->deleteLater();
            }
        }
        delete item;
    }
    for (QWidget* view : content(m_page)) {
        m_stack->addWidget(view);
        view->show();
    }
}

void SettingsWindow::refill()
{
    const int offset = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    refreshAccount();
    fill();
    if (m_scroll) {
        layOutNow(m_scroll);
        m_scroll->verticalScrollBar()->setValue(offset);
    }
}

QList<QWidget*> SettingsWindow::content(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general:
        return general();
    case SettingsPage::shortcuts:
        return shortcuts();
    case SettingsPage::quick:
        return quick();
    case SettingsPage::wallpaper:
        return wallpaper();
    case SettingsPage::shots:
        return shots();
    case SettingsPage::cloud:
        return cloud();
    case SettingsPage::recording:
        return recording();
    case SettingsPage::annotate:
        return annotate();
    case SettingsPage::clipboard:
        return clipboard();
    case SettingsPage::advanced:
        return advanced();
    case SettingsPage::about:
        return about();
    }
    return {};
}

void SettingsWindow::refreshAccount()
{
    m_cloudState = currentCloudState();
    if (m_account)
        m_account->show(Cloud::shared().defaults.string(QLatin1String(PrefKey::email)));
}

void SettingsWindow::cloudTick()
{
    if (currentCloudState() == m_cloudState)
        return;
    refreshAccount();
    if (m_page == SettingsPage::cloud)
        refill();
}

void SettingsWindow::windowWillClose()
{
    if (m_onTop && m_window) {
        m_onTop = false;
        // Changing the flag of a window that is being closed unmaps it, which closing does anyway.
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    }
    endRecordingField();
    m_cloudTimer.stop();
}

void SettingsWindow::openSite()
{
    if (openUrl)
        openUrl(ServiceAddress::builtIn());
}
