// Qt's own texts in Russian: the catalogues load, and the kinds of files that Qt 6 asks for in a
// context its catalogue lacks come out in Russian too; a file dialog shows them. The formats
// guard gives the environment back as it found it.
#include "platform/QtTranslations.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Takes the translators out again, so the other tests of this program see Qt as it was.
auto installed()
{
    const QLocale before;
    QtTranslations::install();
    return qScopeGuard([before] {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QLocale::setDefault(before);
    });
}

} // namespace

TEST(QtTranslations, QtsOwnTextsAreRussian)
{
    const auto guard = installed();
    struct Case {
        const char* context;
        const char* english;
        const char* disambiguation;
        QString russian;
    };
    const Case cases[] = {
        {"QFileDialog", "Save As", nullptr, u"Сохранить как"_s},
        {"QPlatformTheme", "Cancel", nullptr, u"Отмена"_s},
        {"QFileSystemModel", "Date Modified", nullptr, u"Дата изменения"_s},
        {"QAbstractFileIconProvider", "Folder", "All other platforms", u"Папка"_s},
        {"QAbstractFileIconProvider", "%1 File", "%1 is a file name suffix, for example txt", u"Файл %1"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.english, c.disambiguation), c.russian) << c.english;
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Something else"), u"Something else"_s);

    // The dialog itself: its labels and the kind of a folder in its list.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.labelText(QFileDialog::Reject), u"Отмена"_s);
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), u"Папка"_s);
}

TEST(QtTranslations, RussianFormatsGiveTheEnvironmentBack)
{
    const QByteArray time = qgetenv("LC_TIME");
    const bool timeSet = qEnvironmentVariableIsSet("LC_TIME");
    qputenv("LC_ALL", "C.UTF-8");
    const auto unset = qScopeGuard([] { qunsetenv("LC_ALL"); });
    {
        const QtTranslations::RussianFormats formats;
        EXPECT_EQ(qgetenv("LC_TIME"), "ru_RU.UTF-8");
        EXPECT_EQ(qgetenv("LC_NUMERIC"), "ru_RU.UTF-8");
        EXPECT_FALSE(qEnvironmentVariableIsSet("LC_ALL")) << "it would win over both";
    }
    EXPECT_EQ(qgetenv("LC_ALL"), "C.UTF-8");
    EXPECT_EQ(qEnvironmentVariableIsSet("LC_TIME"), timeSet);
    EXPECT_EQ(qgetenv("LC_TIME"), time);
}
