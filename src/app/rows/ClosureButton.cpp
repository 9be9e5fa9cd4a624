/*
 * Runs a copy of the current handler on a click and puts the coral palette back when a palette
 * change has displaced it.
 */
#include "app/rows/ClosureButton.h"

#include "app/look/Brand.h"

#include <QEvent>

ClosureButton::ClosureButton(const QString& title, bool coral, std::function<void()> handler, QWidget* parent)
    : QPushButton(title, parent)
    , handler(std::move(handler))
    , m_coral(coral)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (this->handler) {
            // The copy lets the handler be replaced, or the button deleted, while it runs.
            const std::function<void()> run = this->handler;
            run();
        }
    });
    restyle();
}

void ClosureButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void ClosureButton::restyle()
{
    if (!m_coral)
        return;
    QPalette own = palette();
    // setPalette() raises PaletteChange, which calls restyle() again; this test ends that loop.
    if (own.color(QPalette::Button) == Brand::coral() && own.color(QPalette::ButtonText) == QColor(Qt::white))
        return;
    own.setColor(QPalette::Button, Brand::coral());
    own.setColor(QPalette::ButtonText, Qt::white);
    setPalette(own);
}
