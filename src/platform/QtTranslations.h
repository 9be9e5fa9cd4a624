#pragma once

#include <QByteArray>
#include <QList>

// Puts Qt's own texts (file dialogs, standard buttons, context menus of text fields) into
// Russian, like every other text of the application. Call once, after the application object
// exists. Without the translation files Qt's English texts stay.
namespace QtTranslations {

void install();

// Held around the making of the application object: Qt's own dialogs then write dates and
// numbers the Russian way («17.12.2026», «12,1 KiB») whatever the session's locale. The
// environment and the C library's locale are the user's again when it goes, so programs we
// start and our own number formatting see what they saw before.
class RussianFormats {
public:
    RussianFormats();
    ~RussianFormats();
    RussianFormats(const RussianFormats&) = delete;
    RussianFormats& operator=(const RussianFormats&) = delete;

private:
    struct Saved {
        QByteArray name;
        bool set = false;
        QByteArray value;
    };
    QList<Saved> saved;
};

} // namespace QtTranslations
