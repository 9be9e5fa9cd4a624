// Tool letters through the real X server: the key is found by its position, so a Russian
// layout, which types "к" on the R key, still chooses the rectangle.
#include "shots/markup/EditorView.h"
#include "shots/markup/MarkupTestKit.h"
#include "support/XTools.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool setLayout(const QString& layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), {layout}) == 0;
}

// The layout goes back to US whatever the test does: other desktop tests type Latin keys.
struct RussianLayout {
    RussianLayout() { isSet = setLayout(QStringLiteral("ru")); }
    ~RussianLayout() { setLayout(QStringLiteral("us")); }
    bool isSet = false;
};

TEST(MarkupKeys, LettersChooseToolsUnderARussianLayout)
{
    MarkupPrefs prefs;
    RussianLayout layout;
    ASSERT_TRUE(layout.isSet);
    EditorView view;
    view.resize(400, 300);
    view.setImage(filledImage({400, 300}, Qt::white));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(XTools::waitUntil([&] { return view.hasFocus(); })) << "the canvas never got the keyboard";
    ASSERT_EQ(view.canvas().tool(), Tool::arrow);

    // The R key (X keycode 27) types "к" here.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Cyrillic_ka")}));
    EXPECT_TRUE(XTools::waitUntil([&] { return view.canvas().tool() == Tool::rect; }));
    // The H key, "р": the marker.
    ASSERT_TRUE(XTools::xdotool({QStringLiteral("key"), QStringLiteral("Cyrillic_er")}));
    EXPECT_TRUE(XTools::waitUntil([&] { return view.canvas().tool() == Tool::marker; }));
}

} // namespace
