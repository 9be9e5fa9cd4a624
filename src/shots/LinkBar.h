#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QWidget;

// The web links in a recognised text, and the small floating bar that offers them: one row per
// link with "Копировать" and "Открыть", closing by itself after 12 seconds. At most one bar is
// open; it floats above everything and never takes the keyboard focus.
namespace LinkBar {

// The http and https links of `text` in text order, each once (by its full address): links
// with a scheme in any letter case, and bare host names ("example.com/path", "www.site.ru"),
// which become "http://…". E-mail addresses and other schemes are not links here.
QList<QUrl> links(const QString& text);

// Closes the bar that is open, then opens one for `urls` (the first three of them) on the
// screen under the pointer; with no links only the old bar closes. Main thread only.
void show(const QList<QUrl>& urls);

// Closes the open bar, if any.
void close();

// The bar on screen, or nullptr.
QWidget* current();

// The bar's heading for `count` links.
QString heading(qsizetype count);

} // namespace LinkBar
