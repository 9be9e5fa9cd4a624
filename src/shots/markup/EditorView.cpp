#include "shots/markup/EditorView.h"

#include "shots/markup/CanvasKeys.h"
#include "shots/markup/MarkMetrics.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

EditorView::EditorView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    followTool();
}

EditorView::~EditorView() = default;

void EditorView::setImage(const QImage& image)
{
    model.setImage(image);
    update();
}

void EditorView::followTool()
{
    setCursor(model.tool() == Tool::select ? Qt::ArrowCursor : Qt::CrossCursor);
    update();
}

void EditorView::setTool(Tool tool)
{
    commitText();
    model.setTool(tool);
    followTool();
}

void EditorView::setBackdrop(int index)
{
    model.setBackdrop(index);
    update();
}

void EditorView::undo()
{
    model.undo();
    update();
}

void EditorView::redo()
{
    model.redo();
    update();
}

void EditorView::applyToSelection(std::optional<qreal> weight, std::optional<int> style, std::optional<QColor> color)
{
    model.applyToSelection(weight, style, color);
    update();
}

void EditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool isOptionHeld = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
    model.drawView(
        painter, QSizeF(size()), palette().color(QPalette::Base), palette().color(QPalette::Highlight), isOptionHeld);
}

void EditorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    commitText();
    setFocus(Qt::MouseFocusReason);
    const QPointF p = toImage(event->position());
    if (model.press(p, scale()) == MarkupCanvas::Press::beginsText)
        openTextField(p);
    update();
}

void EditorView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    model.drag(toImage(event->position()), event->modifiers() & Qt::ShiftModifier);
    update();
}

void EditorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    model.release(event->modifiers() & Qt::AltModifier);
    followTool();
}

void EditorView::keyPressEvent(QKeyEvent* event)
{
    // The preview of an arrow follows the Option key while it is dragged.
    if (event->key() == Qt::Key_Alt && model.draft())
        update();
    const std::optional<std::uint32_t> position = CanvasKeys::position(*event);
    const std::uint32_t modifiers = CanvasKeys::modifiers(event->modifiers());
    if (!position) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A tool letter ends a text being typed before the tool changes.
    if (modifiers == 0 && Tools::forKeyCode(*position))
        commitText();
    if (!model.key(*position, modifiers, event->isAutoRepeat(), scale())) {
        QWidget::keyPressEvent(event);
        return;
    }
    followTool();
}

void EditorView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt && model.draft())
        update();
    QWidget::keyReleaseEvent(event);
}

void EditorView::openTextField(QPointF imagePoint)
{
    const QPointF v = toView(imagePoint);
    const qreal f = MarkMetrics::typeSize(model.imagePixelSize(), model.weight) * scale();
    const qreal h = 1.3 * f;
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setFont(MarkMetrics::font(f, MarkMetrics::Face::semibold));
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(255, 255, 255, 230); border: none; padding: 0px; color: %1; }")
            .arg(model.color.name(QColor::HexRgb)));
    // The typed text's top-left corner is the clicked point, where the finished mark draws it:
    // the field stands back by the fixed margins a line edit keeps around its text.
    field->setTextMargins(0, 0, 0, 0);
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    constexpr int lineEditMarginX = 2;
    constexpr int lineEditMarginY = 1;
    field->setGeometry(static_cast<int>(std::lround(v.x())) - lineEditMarginX,
        static_cast<int>(std::lround(v.y())) - lineEditMarginY, 220, static_cast<int>(std::ceil(h)) + lineEditMarginY);
    connect(field, &QLineEdit::returnPressed, this, &EditorView::commitText);
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    editor = field;
}

void EditorView::commitText()
{
    if (!editor || !model.isTyping())
        return;
    QLineEdit* field = editor;
    editor = nullptr;
    const QString text = field->text();
    field->hide();
    field->deleteLater();
    model.finishText(text);
    setFocus(Qt::OtherFocusReason);
    update();
}
