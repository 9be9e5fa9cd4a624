#include "app/controls/Alert.h"

#include "platform/ActivationPolicy.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kIconSide = 64;
constexpr int kTextWidth = 280;

std::function<void(Alert&)> gWatcher;

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFixedWidth(kTextWidth);
    return label;
}

} // namespace

Alert::Alert(const QString& message, const QString& informative, const QStringList& buttons)
    : m_message(plainLabel(message))
    , m_informative(plainLabel(informative))
{
    setWindowTitle(QStringLiteral("Quobix"));
    setModal(true);
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    m_informative->setVisible(!informative.isEmpty());

    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(kIconSide, kIconSide));
    icon->setAlignment(Qt::AlignTop);

    auto* row = new QHBoxLayout;
    row->addStretch();
    for (int index = 0; index < buttons.size(); ++index) {
        auto* button = new QPushButton(buttons[index]);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, index] { done(index + 1); });
        m_buttons << button;
    }
    // The default answer sits rightmost.
    for (auto it = m_buttons.crbegin(); it != m_buttons.crend(); ++it)
        row->addWidget(*it);
    if (!m_buttons.isEmpty())
        m_buttons.first()->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(16);
    grid->addWidget(icon, 0, 0, 3, 1);
    grid->addWidget(m_message, 0, 1);
    grid->addWidget(m_informative, 1, 1);
    grid->addLayout(row, 4, 0, 1, 2);
}

void Alert::setAccessory(QWidget* accessory)
{
    delete m_accessory;
    m_accessory = accessory;
    if (!accessory)
        return;
    accessory->setParent(this);
    static_cast<QGridLayout*>(layout())->addWidget(accessory, 2, 1, Qt::AlignLeft);
}

int Alert::run()
{
    ActivationPolicy::activateIgnoringOthers();
    // QDialog::exec answers with the done() code; closing gives Rejected (0), which would
    // read as the first button, so buttons count from 1 inside.
    setResult(-1);
    show();
    raise();
    activateWindow();
    if (m_accessory)
        m_accessory->setFocus(Qt::OtherFocusReason);
    if (gWatcher) {
        QTimer::singleShot(0, this, [this] {
            if (gWatcher)
                gWatcher(*this);
        });
    }
    const int code = exec();
    return code >= 1 && code <= m_buttons.size() ? code - 1 : -1;
}

QString Alert::message() const
{
    return m_message->text();
}

QString Alert::informativeText() const
{
    return m_informative->text();
}

QStringList Alert::buttonTitles() const
{
    QStringList titles;
    for (const QPushButton* button : m_buttons)
        titles << button->text();
    return titles;
}

void Alert::choose(int index)
{
    if (index >= 0 && index < m_buttons.size())
        m_buttons[index]->click();
}

void Alert::setWatcher(std::function<void(Alert&)> watcher)
{
    gWatcher = std::move(watcher);
}
