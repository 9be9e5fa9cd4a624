// Appending a recording brings the editor to the front through the window manager.
#include "EditorTestKit.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A minimised editor comes back as it was before: a maximised one stays maximised.
TEST(EditorFront, AppendingRestoresAMinimisedEditorWithoutUnmaximisingIt)
{
    QTemporaryDir folder {QDir::homePath() + "/front-XXXXXX"};
    const QString first = folder.filePath("first.mp4");
    const QString second = folder.filePath("second.mp4");
    ASSERT_EQ(makeColourClip(first, {"red", "green"}, "320x240", 30), "");
    ASSERT_EQ(makeColourClip(second, {"blue"}, "320x240", 30), "");
    VideoEditor::Parts parts;
    parts.player = std::make_unique<FakePlayer>();
    parts.makeTrimPlayer = [] { return std::make_unique<FakePlayer>(); };
    VideoEditor editor(std::move(parts));
    bool loaded = false;
    editor.onLoaded = [&](bool ok) { loaded = ok; };
    editor.open(first, VideoEditor::Replace::confirmed);
    ASSERT_TRUE(waitForEvents([&] { return loaded; }, 20000));
    QWidget* window = editor.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->showMaximized();
    ASSERT_TRUE(waitForEvents([&] { return window->isMaximized() && window->width() > 1180; }, 5000));
    window->showMinimized();
    ASSERT_TRUE(waitForEvents([&] { return window->isMinimized(); }, 5000));

    editor.add(second);
    EXPECT_TRUE(waitForEvents([&] { return !window->isMinimized() && window->isVisible(); }, 5000));
    EXPECT_TRUE(waitForEvents([&] { return editor.clips().size() == 2; }, 20000));
    QTest::qWait(300);
    EXPECT_TRUE(window->isMaximized()) << "still maximised";
    EXPECT_GT(window->width(), 1180);
}

} // namespace
