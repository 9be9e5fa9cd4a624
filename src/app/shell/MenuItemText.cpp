/*
 * Both halves of an item live in QAction's own text and nowhere else. Each setter reads the half
 * it keeps by splitting at the first tab, then writes the whole string anew.
 */
#include "app/shell/MenuItemText.h"

#include <QAction>

namespace MenuItemText {

namespace {

void compose(QAction* item, const QString& title, const QString& equivalent)
{
    item->setText(equivalent.isEmpty() ? title : title + QLatin1Char('\t') + equivalent);
}

} // namespace

QString title(const QAction* item)
{
    const QString text = item->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text : text.left(tab);
}

QString equivalent(const QAction* item)
{
    const QString text = item->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // For "Open\tCtrl+O" the tab is at 4, so mid(5) gives "Ctrl+O".
    return tab < 0 ? QString() : text.mid(tab + 1);
}

void setTitle(QAction* item, const QString& title)
{
    compose(item, title, equivalent(item));
}

void setEquivalent(QAction* item, const QString& equivalent)
{
    compose(item, title(item), equivalent);
}

} // namespace MenuItemText
