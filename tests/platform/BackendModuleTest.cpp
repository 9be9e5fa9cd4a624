// Backends that load on first use: the OCR engine enters the process with the first
// recognition, not before; and a module that is missing, damaged or not ours gives a Russian
// error (through the recogniser too) instead of a crash.
#include "support/ChildProcess.h"
#include "support/ProcessMaps.h"

#include "TextPicture.h"
#include "platform/BackendModule.h"
#include "platform/OcrModule.h"
#include "platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A shared library of this process that is not one of our modules.
QString foreignLibrary()
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(&qVersion), &info) || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

QString builtOcrModule()
{
    return QDir(BackendModule::programModules()).filePath(QLatin1StringView(OcrModule::fileName));
}

} // namespace

// The child runs in a fresh process, where nothing has asked for text yet.
TEST(BackendModule, TheOcrEngineLoadsWithTheFirstRecognition)
{
    if (childRole() != u"first-use"_s) {
        const ChildResult child
            = runChildTest(u"BackendModule.TheOcrEngineLoadsWithTheFirstRecognition"_s, u"first-use"_s, 60000);
        ASSERT_TRUE(child.finished);
        EXPECT_EQ(child.exitCode, 0) << child.out.constData() << child.err.constData();
        EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test")) << child.out.constData();
        return;
    }
    for (const QString& part : {u"libtesseract"_s, u"liblept"_s, u"libquobix-ocr"_s})
        EXPECT_FALSE(isMapped(part)) << part.toStdString() << " is loaded before any recognition";
    const std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
    EXPECT_FALSE(isMapped(u"libtesseract"_s)) << "making a recogniser loads no engine";

    const Result<QStringList> lines
        = recognizer->lines(textPicture(u"Hello from the module"_s, {500, 80}), OcrLanguages::English);
    ASSERT_TRUE(lines.ok()) << lines.error().message.toStdString();
    EXPECT_EQ(lines.value(), QStringList {u"Hello from the module"_s});
    EXPECT_TRUE(isMapped(u"libtesseract"_s));
    EXPECT_TRUE(isMapped(u"/lib/quobix/libquobix-ocr.so"_s)) << "the module beside the program's folder";
}

// What the user reads for each way the module can be wrong, and that putting the module in
// place mends it without a restart.
TEST(BackendModule, AWrongModuleIsARussianErrorAndTheNextCallTriesAgain)
{
    ASSERT_TRUE(QFile::exists(builtOcrModule())) << builtOcrModule().toStdString();
    const QString foreign = foreignLibrary();
    ASSERT_FALSE(foreign.isEmpty());

    struct Case {
        const char* name;
        QByteArray garbage; // written as the module file
        QString linkTo;     // or the module file links here
        QString expected;   // part of the message
    };
    const Case cases[] = {
        {"missing", {}, {}, u"не найден модуль"_s},
        {"not a library", "#!/bin/sh\necho not a module\n", {}, u"не загружается"_s},
        {"cut short",
            "\x7f"
            "ELF\x02\x01\x01",
            {}, u"не загружается"_s},
        {"another library", {}, foreign, u"не подходит к этой версии"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString file = folder.filePath(QLatin1StringView(OcrModule::fileName));
        if (!c.garbage.isEmpty()) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.garbage);
        } else if (!c.linkTo.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkTo, file));
        }
        BackendModule module(QLatin1StringView(OcrModule::fileName), u"Распознавание текста"_s, folder.path());
        const Result<void*> entry = module.function(OcrModule::makeRecognizerName);
        ASSERT_FALSE(entry.ok());
        const QString message = entry.error().message;
        EXPECT_TRUE(message.startsWith(u"Распознавание текста недоступно: "_s)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.expected)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"Переустановите Quobix"_s)) << message.toStdString();

        if (QString::fromLatin1(c.name) == u"missing"_s) {
            EXPECT_TRUE(message.contains(file)) << "names where the module belongs";
            ASSERT_TRUE(QFile::link(builtOcrModule(), file));
            const Result<void*> now = module.function(OcrModule::makeRecognizerName);
            EXPECT_TRUE(now.ok()) << now.error().message.toStdString();
        }
    }
}

// A copy of the program without its module folder: the recogniser fails with the message,
// the process goes on.
TEST(BackendModule, TheRecogniserWithoutItsModuleFails)
{
    if (childRole() == u"no-module"_s) {
        const std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Result<QStringList> lines
                = recognizer->lines(textPicture(u"Hello"_s, {500, 80}), OcrLanguages::English);
            ASSERT_FALSE(lines.ok());
            EXPECT_TRUE(lines.error().message.startsWith(u"Распознавание текста недоступно: не найден модуль "_s))
                << lines.error().message.toStdString();
            EXPECT_TRUE(lines.error().message.contains(u"/lib/quobix/libquobix-ocr.so"_s));
        }
        EXPECT_FALSE(isMapped(u"libtesseract"_s));
        return;
    }
    QTemporaryDir install;
    ASSERT_TRUE(install.isValid());
    ASSERT_TRUE(QDir().mkpath(install.filePath(u"bin"_s)));
    const QString program = install.filePath(u"bin/"_s + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // A hard link is a copy of the program for the kernel's own link to it, and costs nothing.
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
            QFile::encodeName(program).constData())
        != 0)
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUOBIX_CHILD_ROLE"_s, u"no-module"_s);
    environment.insert(u"QUOBIX_TEST_KEEP_HOME"_s, u"1"_s);
    const ChildResult child = runProgram(program,
        {u"--gtest_filter=BackendModule.TheRecogniserWithoutItsModuleFails"_s, u"--gtest_brief=1"_s}, environment,
        60000);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exitCode, 0) << child.out.constData() << child.err.constData();
    EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test")) << child.out.constData();
}
