#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstring>

namespace {

// The kinds of files in file dialogs: Qt 6 asks for them in a context its Russian catalogue
// does not have yet (it has the older one).
class FileKinds final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const struct {
            const char* english;
            const char* russian;
        } kinds[] = {
            {"Folder", "Папка"},
            {"File Folder", "Папка"},
            {"Drive", "Диск"},
            {"File", "Файл"},
            {"%1 File", "Файл %1"},
            {"Shortcut", "Ярлык"},
            {"Alias", "Ярлык"},
        };
        for (const auto& kind : kinds) {
            if (std::strcmp(sourceText, kind.english) == 0)
                return QString::fromUtf8(kind.russian);
        }
        return QString();
    }

    bool isEmpty() const override { return false; }
};

// The variables that decide the system's date and number formats.
constexpr const char* kFormatVariables[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC"};

} // namespace

namespace QtTranslations {

void install()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    for (const char* catalogue : {"qtbase", "qtmultimedia"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(russian, QString::fromLatin1(catalogue), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    // Installed last, so asked first; it answers only what the catalogues leave in English.
    QCoreApplication::installTranslator(new FileKinds(QCoreApplication::instance()));
}

RussianFormats::RussianFormats()
{
    for (const char* name : kFormatVariables) {
        saved.append({QByteArray(name), qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    // The file dialogs show dates and sizes in the system's formats, which Qt reads once while
    // the application object is made; the C library is told the user's own again afterwards.
    qunsetenv("LC_ALL");
    qputenv("LC_TIME", "ru_RU.UTF-8");
    qputenv("LC_NUMERIC", "ru_RU.UTF-8");
}

RussianFormats::~RussianFormats()
{
    for (const Saved& variable : saved) {
        if (variable.set)
            qputenv(variable.name.constData(), variable.value);
        else
            qunsetenv(variable.name.constData());
    }
    std::setlocale(LC_ALL, "");
}

} // namespace QtTranslations
