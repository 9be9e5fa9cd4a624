// Entry point of every test executable. Each test process runs with its own throw-away
// HOME and XDG folders, so preferences, history and discovery files never leak between
// tests that ctest runs in parallel, and never touch the developer's own; it works in a
// throw-away folder too, so nothing a test writes lands in the checkout.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool listingOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return true;
    }
    return false;
}

void isolateHome(const QString& root)
{
    const auto make = [&](const char* var, const QString& sub) {
        const QString path = root + sub;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(var, path.toUtf8());
    };
    make("HOME", "/home");
    make("XDG_CONFIG_HOME", "/home/.config");
    make("XDG_DATA_HOME", "/home/.local/share");
    make("XDG_CACHE_HOME", "/home/.cache");
    make("XDG_RUNTIME_DIR", "/runtime");
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (listingOnly(argc, argv))
        return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "These tests need an X display: run them through scripts/headless.\n");
        return 2;
    }
    // A child process that a test starts on purpose shares its parent's folders.
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary HOME\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QUOBIX_TEST_KEEP_HOME"))
        isolateHome(root.path());
    // Whatever lands beside the working folder (Qt's own fallbacks, a program the test starts)
    // lands in the throw-away folder, never in the checkout the tests were started from.
    const QString work = root.path() + QStringLiteral("/work");
    if (!QDir().mkpath(work) || !QDir::setCurrent(work)) {
        std::fprintf(stderr, "cannot enter a temporary working folder\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
