// The three rows of the mark-up window's control bar and what their controls do.
#include "shots/PreviewWindow.h"

#include "app/look/LabelColor.h"
#include "app/look/PixelFont.h"
#include "app/look/SymbolIcon.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "capture/Backdrop.h"
#include "shots/ColorWell.h"
#include "shots/PreviewLayout.h"
#include "shots/ToolSegments.h"
#include "shots/markup/ColorNames.h"
#include "shots/markup/EditorView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A line of secondary text that gives way first when the row gets narrow, cut at its tail.
class StatusLine : public QLabel {
public:
    explicit StatusLine(const QString& text)
        : QLabel(text)
    {
        setTextFormat(Qt::PlainText);
        setFont(PixelFont::make(12));
        QPalette tones = palette();
        tones.setColor(QPalette::WindowText, LabelColor::secondary(tones));
        setPalette(tones);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

QWidget* rowOf(const QList<QWidget*>& items, bool endsFlexible)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    for (QWidget* item : items) {
        if (item)
            line->addWidget(item, 0, Qt::AlignVCenter);
        else
            line->addStretch(1);
    }
    if (endsFlexible)
        line->addStretch(1);
    return row;
}

QPushButton* button(const QString& title, const QString& name, const QString& tip)
{
    auto* push = new QPushButton(title);
    push->setObjectName(name);
    push->setToolTip(tip);
    // Buttons are clicked, never focused: the keyboard stays with the canvas.
    push->setFocusPolicy(Qt::NoFocus);
    push->setAutoDefault(false);
    return push;
}

QComboBox* popUp(const QString& name, const QString& tip)
{
    auto* menu = new QComboBox;
    menu->setObjectName(name);
    menu->setToolTip(tip);
    menu->setFocusPolicy(Qt::NoFocus);
    return menu;
}

void selectTag(QComboBox* menu, int tag)
{
    menu->setCurrentIndex(std::max(menu->findData(tag), 0));
}

} // namespace

QWidget* PreviewWindow::toolRow()
{
    auto* tools = new ToolSegments;
    tools->setObjectName(u"tools"_s);
    tools->select(Tool::arrow);
    const QPointer<PreviewWindow> self(this);
    tools->onChoose = [self](Tool tool) {
        if (self)
            self->toolChanged(tool);
    };
    m_tools = tools;
    QPushButton* undo
        = button(u"Отменить"_s, u"undo"_s, u"Отменить последнее действие (Ctrl+Z). Вернуть — Ctrl+Shift+Z"_s);
    connect(undo, &QPushButton::clicked, this, &PreviewWindow::undoTapped);
    return rowOf({tools, nullptr, undo}, false);
}

QWidget* PreviewWindow::styleRow()
{
    PrefStore& prefs = PrefStore::shared();
    const MarkupCanvas& model = m_editor->canvas();
    const QPointer<PreviewWindow> self(this);

    auto* well = new ColorWell(model.color);
    well->setObjectName(u"colorWell"_s);
    well->onChange = [self](const QColor& color) {
        if (self)
            self->colorChanged(color);
    };
    well->onOpen = [self] {
        if (self && self->m_editor)
            self->m_colorStart = self->m_editor->canvas().checkpoint();
    };
    well->onCancel = [self] {
        if (self)
            self->colorCancelled();
    };

    QLabel* name = nullptr;
    if (prefs.boolValue(PrefKey::annColorNames)) {
        name = new QLabel(ColorNames::name(model.color));
        name->setObjectName(u"colorName"_s);
        name->setTextFormat(Qt::PlainText);
        name->setFont(PixelFont::make(12));
        QPalette tones = name->palette();
        tones.setColor(QPalette::WindowText, LabelColor::secondary(tones));
        name->setPalette(tones);
    }
    m_colorName = name;

    QComboBox* backdrop = popUp(u"backdrop"_s, u"Заливка и поля вокруг снимка"_s);
    backdrop->addItem(u"Без фона"_s, 0);
    for (const auto& [title, index] : Backdrop::menu())
        backdrop->addItem(u"Фон: "_s + title, index);
    selectTag(backdrop, model.backdrop());
    connect(backdrop, &QComboBox::activated, this,
        [this, backdrop](int row) { backgroundChanged(backdrop->itemData(row).toInt()); });

    QComboBox* weight = popUp(u"weight"_s, u"Толщина линий, размер текста и номеров"_s);
    weight->addItem(u"Тонкая линия"_s, 0);
    weight->addItem(u"Средняя линия"_s, 1);
    weight->addItem(u"Толстая линия"_s, 2);
    selectTag(weight, PreviewLayout::weightEntry(prefs.intValue(PrefKey::annWeight)));
    connect(
        weight, &QComboBox::activated, this, [this, weight](int row) { weightChanged(weight->itemData(row).toInt()); });

    QComboBox* arrow = popUp(u"arrowStyle"_s, u"Вид наконечника стрелки"_s);
    arrow->addItem(SymbolIcon::make(u"arrow.right"_s), u"Стрелка залитая"_s, 0);
    arrow->addItem(SymbolIcon::make(u"chevron.right"_s), u"Стрелка открытая"_s, 1);
    arrow->addItem(SymbolIcon::make(u"arrow.left.and.right"_s), u"Стрелка двойная"_s, 2);
    selectTag(arrow, model.arrowStyle);
    connect(arrow, &QComboBox::activated, this, [this, arrow](int row) { arrowChanged(arrow->itemData(row).toInt()); });

    return rowOf({well, name, backdrop, weight, arrow}, true);
}

QWidget* PreviewWindow::actionRow()
{
    auto* status = new StatusLine(u"Скопировано в буфер"_s);
    status->setObjectName(u"status"_s);
    m_status = status;

    QPushButton* save = button(u"Сохранить…"_s, u"save"_s, u"Сохранить в файл (Ctrl+S)"_s);
    connect(save, &QPushButton::clicked, this, &PreviewWindow::saveTapped);
    QPushButton* link
        = button(u"Ссылка"_s, u"link"_s, u"Загрузить в Quobix и скопировать ссылку (Ctrl+L или Ctrl+U)"_s);
    link->setIcon(SymbolIcon::make(u"link"_s));
    connect(link, &QPushButton::clicked, this, &PreviewWindow::linkTapped);
    m_linkButton = link;
    QPushButton* copy = button(u"Копировать"_s, u"copy"_s, u"Скопировать в буфер (Enter или Ctrl+C)"_s);
    connect(copy, &QPushButton::clicked, this, &PreviewWindow::copyTapped);

    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(status, 1);
    line->addWidget(save);
    line->addWidget(link);
    line->addWidget(copy);
    return row;
}

void PreviewWindow::toolChanged(Tool tool)
{
    if (m_editor)
        m_editor->setTool(tool);
}

void PreviewWindow::weightChanged(int entry)
{
    const int step = std::clamp(entry, 0, 2);
    PrefStore::shared().set(PrefKey::annWeight, step + 1);
    if (!m_editor)
        return;
    const double weight = PreviewLayout::weights[static_cast<std::size_t>(step)];
    m_editor->canvas().weight = weight;
    m_editor->applyToSelection(weight, std::nullopt, std::nullopt);
}

void PreviewWindow::arrowChanged(int entry)
{
    PrefStore::shared().set(PrefKey::annArrowStyle, entry);
    if (!m_editor)
        return;
    m_editor->canvas().arrowStyle = entry;
    m_editor->applyToSelection(std::nullopt, entry, std::nullopt);
}

void PreviewWindow::colorChanged(const QColor& color)
{
    if (m_editor) {
        m_editor->canvas().color = color;
        m_editor->applyToSelection(std::nullopt, std::nullopt, color);
    }
    if (m_colorName)
        m_colorName->setText(ColorNames::name(color));
}

void PreviewWindow::colorCancelled()
{
    // The colours tried are gone again, and so is their undo step.
    const std::optional<MarkupCanvas::Checkpoint> start = std::exchange(m_colorStart, std::nullopt);
    if (m_editor && start)
        m_editor->canvas().rollBack(*start);
}

void PreviewWindow::backgroundChanged(int index)
{
    if (m_editor)
        m_editor->setBackdrop(index);
    PrefStore::shared().set(PrefKey::annLastBg, index);
}
