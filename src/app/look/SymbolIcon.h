#pragma once

#include <QIcon>
#include <QString>

// Menu images by symbol name from the application's own icon set (":/icons/<name>.svg"):
// 18 × 18, the symbol centred at 16, drawn in the menu's text colour (the highlighted-text
// colour on a highlighted item). A name without a drawing gives a null icon.
namespace SymbolIcon {

QIcon make(const QString& name);
bool exists(const QString& name);

} // namespace SymbolIcon
