#pragma once

// Puts Qt's own texts (file dialogs, standard buttons, context menus of text fields) into
// Russian, like every other text of the application. Call once, after the application object
// exists. Without the translation files Qt's English texts stay.
namespace QtTranslations {

void install();

} // namespace QtTranslations
