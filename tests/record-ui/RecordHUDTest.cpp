#include "record-ui/RecordHUD.h"

#include "app/controls/HudIcon.h"
#include "app/prefs/GeometryString.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "record-ui/HudAction.h"
#include "record-ui/HudPanel.h"
#include "record-ui/HudToggle.h"
#include "record-ui/LevelSource.h"
#include "record-ui/MeterBars.h"
#include "record-ui/MicPicker.h"
#include "recording/AudioMeter.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

ScreenInfo screen(QRect frame, QRect available, QString name = QStringLiteral("main"))
{
    ScreenInfo s;
    s.name = name;
    s.frame = frame;
    s.available = available;
    s.nativeFrame = frame;
    return s;
}

// 1440 × 900 with a 40-pt panel at the bottom: desktop y is 900 − Qt y.
const ScreenInfo kScreen = screen(QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 860));

class TestLevel : public LevelSource {
public:
    void update(bool wanted) override
    {
        updates.append(wanted);
        running = wanted;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    AudioMeter* meter() override { return &level; }

    AudioMeter level;
    QList<bool> updates;
    int stops = 0;
    bool running = false;
};

const char* const kKeys[] = {PrefKey::recHudCompact, PrefKey::recHudTopLeft, PrefKey::recPin, PrefKey::mic,
    PrefKey::sound, PrefKey::recCursor, PrefKey::recClicks, PrefKey::recMicDevice};

QString describe(const std::optional<QRectF>& r)
{
    if (!r)
        return QStringLiteral("frame:none");
    return QStringLiteral("frame:%1,%2,%3,%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height());
}

// A panel with its callbacks written into one log, one screen, a window 800 × 600 whose top
// edge is at desktop y 700, and two microphones.
struct Rig {
    Rig()
    {
        RecSettings::registerDefaults();
        for (const char* key : kKeys)
            PrefStore::shared().remove(QString::fromLatin1(key));
        hud.screens = [this] { return ScreenLayout(screens); };
        hud.hasCompositor = [] { return true; };
        hud.windowFrame = [this](quint32) { return window; };
        hud.inputs = [this] { return mics; };
        hud.defaultInput = [this] { return systemDefault; };
        hud.onFrame = [this](std::optional<QRectF> r) { log << describe(r); };
        hud.onStart = [this](RecordTarget t, bool toEditor) {
            log << QStringLiteral("start:%1").arg(toEditor ? "editor" : "plain");
            started = t;
        };
        hud.onCancel = [this] { log << QStringLiteral("cancel"); };
        hud.onReselect = [this] { log << QStringLiteral("reselect"); };
        hud.onSettings = [this] { log << QStringLiteral("settings"); };
    }
    ~Rig()
    {
        hud.close();
        for (const char* key : kKeys)
            PrefStore::shared().remove(QString::fromLatin1(key));
    }

    static RecordTarget area(QRectF r)
    {
        RecordTarget t;
        t.kind = RecordTarget::Kind::area;
        t.rect = r;
        return t;
    }
    static RecordTarget windowTarget(std::optional<QRectF> crop = std::nullopt)
    {
        RecordTarget t;
        t.kind = RecordTarget::Kind::window;
        t.window = 77;
        t.crop = crop;
        return t;
    }
    static RecordTarget screenTarget()
    {
        RecordTarget t;
        t.kind = RecordTarget::Kind::screen;
        t.screen = QStringLiteral("main");
        return t;
    }

    template <typename T>
    T* find(const char* name) const
    {
        return hud.panel() ? hud.panel()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    HudToggle* toggle(const char* key) const
    {
        for (HudToggle* t : hud.toggles()) {
            if (t->key() == QLatin1String(key))
                return t;
        }
        return nullptr;
    }
    bool activate() { return hud.panel() && QTest::qWaitForWindowActive(hud.panel(), 5000); }

    QList<ScreenInfo> screens {kScreen};
    std::optional<QRectF> window = QRectF(200, 100, 800, 600);
    QList<AudioInput> mics {{QStringLiteral("usb"), QStringLiteral("USB-микрофон")},
        {QStringLiteral("built-in"), QStringLiteral("Встроенный микрофон")}};
    std::optional<AudioInput> systemDefault
        = AudioInput {QStringLiteral("built-in"), QStringLiteral("Встроенный микрофон")};
    RecordHUD hud;
    QStringList log;
    std::optional<RecordTarget> started;
};

// The panel's top-left corner in desktop coordinates.
QPointF topLeftOf(QWidget* panel)
{
    return QPointF(panel->x(), 900 - panel->y());
}

TEST(RecordHUD, PlacementFollowsTheTargetAndIsNeverRemembered)
{
    for (const bool compact : {false, true}) {
        Rig rig;
        PrefStore::shared().set(PrefKey::recHudCompact, compact);
        const int width = compact ? 84 : 348;

        // A small area high on the screen: 14 pt below it, centred across.
        rig.hud.show(Rig::area(QRectF(500, 700, 300, 150)));
        ASSERT_TRUE(rig.hud.panel());
        EXPECT_EQ(rig.hud.panel()->width(), width);
        EXPECT_EQ(rig.hud.panel()->pos(), QPoint(650 - width / 2, 900 - 700 + 14)) << compact;
        EXPECT_EQ(rig.log, QStringList {QStringLiteral("frame:500,700,300,150")});

        // Low on the screen: there is no room below, so it stays 8 pt above the panel at the bottom.
        rig.hud.show(Rig::area(QRectF(500, 60, 300, 150)));
        EXPECT_EQ(rig.hud.panel()->geometry().bottom() + 1, 900 - 40 - 8) << compact;

        // A large area: centred in it.
        rig.hud.show(Rig::area(QRectF(100, 100, 1200, 780)));
        EXPECT_NEAR(rig.hud.panel()->geometry().center().x(), 700, 1) << compact;
        EXPECT_NEAR(rig.hud.panel()->geometry().center().y(), 900 - 490, 1) << compact;

        // A screen: no frame, centred on the screen, no pin and no whole-screen icon.
        rig.log.clear();
        rig.hud.show(Rig::screenTarget());
        EXPECT_EQ(rig.log, QStringList {QStringLiteral("frame:none")});
        EXPECT_NEAR(rig.hud.panel()->geometry().center().x(), 720, 1);
        EXPECT_FALSE(rig.find<HudIcon>("hudPin"));
        EXPECT_FALSE(rig.find<HudIcon>("hudFull"));
        EXPECT_TRUE(rig.find<HudIcon>("hudReselect"));

        EXPECT_FALSE(PrefStore::shared().contains(PrefKey::recHudTopLeft)) << compact;
    }
}

TEST(RecordHUD, SizeFieldsAndLabelFollowTheTarget)
{
    struct Case {
        const char* name;
        RecordTarget target;
        bool editable;
        QString width;
        QString height;
        bool pinAndFull;
    };
    const std::vector<Case> cases {
        {"area", Rig::area(QRectF(100, 100, 640.5, 359.4)), true, "641", "359", true},
        {"window", Rig::windowTarget(), false, "800", "600", true},
        {"cropped window", Rig::windowTarget(QRectF(10, 20, 300, 200)), false, "300", "200", true},
        {"screen", Rig::screenTarget(), false, "1440", "900", false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.hud.show(c.target);
        ASSERT_TRUE(rig.hud.widthField()) << c.name;
        EXPECT_EQ(rig.hud.widthField()->text(), c.width) << c.name;
        EXPECT_EQ(rig.hud.heightField()->text(), c.height) << c.name;
        EXPECT_EQ(rig.hud.widthField()->isReadOnly(), !c.editable) << c.name;
        EXPECT_EQ(bool(rig.find<HudIcon>("hudPin")), c.pinAndFull) << c.name;
        EXPECT_EQ(bool(rig.find<HudIcon>("hudFull")), c.pinAndFull) << c.name;

        PrefStore::shared().set(PrefKey::recHudCompact, true);
        rig.hud.show(c.target);
        EXPECT_FALSE(rig.hud.widthField()) << c.name << ": the strip cannot be typed into";
        ASSERT_TRUE(rig.hud.compactSize()) << c.name;
        EXPECT_EQ(rig.hud.compactSize()->text(), c.width + "\n×\n" + c.height) << c.name;
    }
}

TEST(RecordHUD, ResizingTheFrameRetargets)
{
    Rig rig;
    rig.hud.show(Rig::area(QRectF(100, 100, 400, 300)));
    const QPoint at = rig.hud.panel()->pos();
    rig.log.clear();
    rig.hud.resized(QRectF(120, 90, 450.5, 310.2));
    EXPECT_EQ(rig.hud.target()->rect, QRectF(120, 90, 450.5, 310.2));
    EXPECT_EQ(rig.hud.widthField()->text(), "451");
    EXPECT_EQ(rig.hud.heightField()->text(), "310");
    EXPECT_TRUE(rig.log.isEmpty()) << "the frame itself moved";
    EXPECT_EQ(rig.hud.panel()->pos(), at) << "the panel stays where it is";

    // A window: a crop, and back to within 1 pt of the whole window drops it.
    rig.hud.show(Rig::windowTarget());
    rig.hud.resized(QRectF(200, 400, 400, 300));
    EXPECT_EQ(rig.hud.target()->crop, QRectF(0, 0, 400, 300));
    rig.hud.resized(QRectF(200.5, 99.6, 799.3, 600.8));
    EXPECT_EQ(rig.hud.target()->crop, std::nullopt);

    // A screen ignores the frame.
    rig.hud.show(Rig::screenTarget());
    rig.hud.resized(QRectF(0, 0, 100, 100));
    EXPECT_EQ(rig.hud.target()->kind, RecordTarget::Kind::screen);
    EXPECT_EQ(rig.hud.widthField()->text(), "1440");
}

TEST(RecordHUD, TypedSizeChangesTheAreaAndRewritesTheFields)
{
    struct Case {
        const char* name;
        const char* width;
        const char* height;
        QString shownWidth;
        QString shownHeight;
        std::optional<QRectF> frame; // what onFrame receives; none when nothing changed
    };
    // The area's top edge is at desktop y 600.
    const std::vector<Case> cases {
        {"spaces are ignored", "1 280", "300", "1280", "300", QRectF(100, 300, 1280, 300)},
        {"the point is not a digit", "12.5", "300", "125", "300", QRectF(100, 300, 125, 300)},
        {"too small becomes 64", "20", "300", "64", "300", QRectF(100, 300, 64, 300)},
        {"letters keep the size", "abc", "", "400", "300", std::nullopt},
        {"beyond the screen: its width, pushed left", "5000", "300", "1440", "300", QRectF(0, 300, 1440, 300)},
        {"taller keeps the top edge", "400", "500", "400", "500", QRectF(100, 100, 400, 500)},
        {"taller than the room below: pushed up inside", "400", "700", "400", "700", QRectF(100, 0, 400, 700)},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
        rig.log.clear();
        rig.hud.widthField()->setText(QString::fromUtf8(c.width));
        rig.hud.heightField()->setText(QString::fromUtf8(c.height));
        rig.hud.sizeEdited();
        EXPECT_EQ(rig.hud.widthField()->text(), c.shownWidth) << c.name;
        EXPECT_EQ(rig.hud.heightField()->text(), c.shownHeight) << c.name;
        if (c.frame) {
            EXPECT_EQ(rig.log, QStringList {describe(c.frame)}) << c.name;
            EXPECT_EQ(rig.hud.target()->rect, *c.frame) << c.name;
        } else {
            EXPECT_TRUE(rig.log.isEmpty()) << c.name;
        }
    }
}

TEST(RecordHUD, KeysStartCancelOrCommitTheTypedSize)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool editing;
        QStringList log;
        bool open; // the panel is still open afterwards
    };
    const std::vector<Case> cases {
        {"Return", Qt::Key_Return, Qt::NoModifier, false, {"start:plain"}, false},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, {"start:plain"}, false},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, false, {"start:editor"}, false},
        {"Alt+Enter", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, false, {"start:editor"}, false},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, false, {"frame:none", "cancel"}, false},
        {"Return while typing commits", Qt::Key_Return, Qt::NoModifier, true, {"frame:100,300,700,300"}, true},
        {"Escape while typing commits too", Qt::Key_Escape, Qt::NoModifier, true, {"frame:100,300,700,300"}, true},
        {"another key passes", Qt::Key_Space, Qt::NoModifier, false, {}, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
        ASSERT_TRUE(rig.activate()) << c.name;
        rig.log.clear();
        QWidget* receiver = rig.hud.panel();
        if (c.editing) {
            rig.hud.widthField()->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.hud.widthField()->hasFocus(); })) << c.name;
            rig.hud.widthField()->selectAll();
            QTest::keyClicks(rig.hud.widthField(), QStringLiteral("700"));
            receiver = rig.hud.widthField();
        }
        QTest::keyClick(receiver, c.key, c.modifiers);
        EXPECT_EQ(rig.log, c.log) << c.name;
        EXPECT_EQ(bool(rig.hud.panel()), c.open) << c.name;
        if (c.editing) {
            // The size is committed and the field is left: the next key acts.
            rig.log.clear();
            QTest::keyClick(rig.hud.panel(), c.key, c.modifiers);
            EXPECT_FALSE(rig.hud.panel()) << c.name;
            ASSERT_FALSE(rig.log.isEmpty()) << c.name;
            if (c.key == Qt::Key_Return) {
                ASSERT_TRUE(rig.started) << c.name;
                EXPECT_EQ(rig.started->rect, QRectF(100, 300, 700, 300)) << c.name << ": starts the typed size";
            }
        }
    }
}

TEST(RecordHUD, KeysOfOtherWindowsPass)
{
    Rig rig;
    rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
    rig.log.clear();
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Return);
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_TRUE(rig.log.isEmpty()) << rig.log.join(',').toStdString();
    EXPECT_TRUE(rig.hud.panel());
}

TEST(RecordHUD, EveryButtonAndIconReportsAfterClosing)
{
    struct Case {
        const char* name;
        bool compact;
        const char* control;
        QStringList log;
        bool open;
    };
    const std::vector<Case> cases {
        {"record", false, "hudRecord", {"start:plain"}, false},
        {"record and edit", false, "hudRecordEdit", {"start:editor"}, false},
        {"cancel", false, "hudCancel", {"frame:none", "cancel"}, false},
        {"strip: record", true, "hudRecord", {"start:plain"}, false},
        {"strip: edit", true, "hudRecordEdit", {"start:editor"}, false},
        {"strip: cancel", true, "hudCancel", {"frame:none", "cancel"}, false},
        {"another area", false, "hudReselect", {"frame:none", "reselect"}, false},
        {"settings", false, "hudSettings", {"settings"}, true},
        {"pin", false, "hudPin", {"frame:100,300,400,300"}, true},
        {"whole screen", false, "hudFull", {"frame:none"}, true},
        {"layout", false, "hudLayout", {"frame:100,300,400,300"}, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        PrefStore::shared().set(PrefKey::recHudCompact, c.compact);
        rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
        rig.log.clear();
        bool panelOpenWhenReported = true;
        rig.hud.onStart = [&](RecordTarget t, bool toEditor) {
            panelOpenWhenReported = bool(rig.hud.panel());
            rig.log << QStringLiteral("start:%1").arg(toEditor ? "editor" : "plain");
            rig.started = t;
        };
        auto* control = rig.find<HoverControl>(c.control);
        ASSERT_TRUE(control) << c.name;
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        EXPECT_EQ(rig.log, c.log) << c.name;
        EXPECT_EQ(bool(rig.hud.panel()), c.open) << c.name;
        if (rig.started) {
            EXPECT_FALSE(panelOpenWhenReported) << c.name << ": closed before reporting";
            EXPECT_EQ(rig.started->rect, QRectF(100, 300, 400, 300)) << c.name;
        }
    }
}

TEST(RecordHUD, IconsChangeWhatTheyStandFor)
{
    Rig rig;
    rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));

    auto* pin = rig.find<HudIcon>("hudPin");
    EXPECT_FALSE(pin->isActive());
    pin->performPress();
    EXPECT_TRUE(PrefStore::shared().boolValue(PrefKey::recPin));
    EXPECT_TRUE(pin->isActive());
    EXPECT_EQ(pin->symbol(), "pin.fill");
    pin->performPress();
    EXPECT_FALSE(PrefStore::shared().boolValue(PrefKey::recPin));
    EXPECT_EQ(pin->symbol(), "pin");

    rig.find<HudIcon>("hudSettings")->performPress();
    EXPECT_TRUE(rig.hud.panel()->isLowered());
    // A change made meanwhile in the settings shows once the panel is active again.
    PrefStore::shared().set(PrefKey::sound, true);
    ASSERT_TRUE(rig.activate());
    QEvent activated(QEvent::ActivationChange);
    QApplication::sendEvent(rig.hud.panel(), &activated);
    EXPECT_FALSE(rig.hud.panel()->isLowered());
    EXPECT_EQ(rig.toggle(PrefKey::sound)->toolTip(), "Звук компьютера: включено");

    rig.find<HudIcon>("hudFull")->performPress();
    ASSERT_TRUE(rig.hud.target());
    EXPECT_EQ(rig.hud.target()->kind, RecordTarget::Kind::screen);
    EXPECT_EQ(rig.hud.target()->screen, "main");
    EXPECT_EQ(rig.hud.widthField()->text(), "1440");

    EXPECT_FALSE(PrefStore::shared().boolValue(PrefKey::recHudCompact));
    rig.find<HudIcon>("hudLayout")->performPress();
    EXPECT_TRUE(PrefStore::shared().boolValue(PrefKey::recHudCompact));
    EXPECT_EQ(rig.hud.panel()->width(), 84);
    EXPECT_EQ(rig.find<HudIcon>("hudLayout")->symbol(), "rectangle.expand.vertical");
}

TEST(RecordHUD, ADragIsRememberedAndBothLayoutsOpenThere)
{
    Rig rig;
    rig.hud.show(Rig::area(QRectF(100, 100, 1200, 780)));
    HudPanel* panel = rig.hud.panel();
    const QPoint from = panel->pos();
    // Press on the card's margin (the background), move 40 right and 30 down.
    const QPoint grab(3, 3);
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(40, 30)), QPointF(from + grab + QPoint(40, 30)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, grab + QPoint(40, 30));
    EXPECT_EQ(panel->pos(), from + QPoint(40, 30));
    const QPointF stored = GeometryString::toPoint(PrefStore::shared().string(PrefKey::recHudTopLeft));
    EXPECT_EQ(stored, topLeftOf(panel));

    rig.hud.switchLayout();
    EXPECT_EQ(rig.hud.panel()->width(), 84);
    EXPECT_EQ(topLeftOf(rig.hud.panel()), stored) << "the strip opens at the same corner";
    rig.hud.switchLayout();
    EXPECT_EQ(topLeftOf(rig.hud.panel()), stored);
}

TEST(RecordHUD, WithoutARememberedCornerBothLayoutsTakeTheDefault)
{
    Rig rig;
    rig.hud.show(Rig::area(QRectF(100, 100, 1200, 780)));
    rig.hud.switchLayout();
    EXPECT_FALSE(PrefStore::shared().contains(PrefKey::recHudTopLeft));
    EXPECT_NEAR(rig.hud.panel()->geometry().center().x(), 700, 1);
    EXPECT_NEAR(rig.hud.panel()->geometry().center().y(), 410, 1);
}

TEST(RecordHUD, ClicksNeedTheCursor)
{
    struct Case {
        const char* name;
        const char* tile;
        bool cursorBefore;
        bool clicksBefore;
        bool cursorAfter;
        bool clicksAfter;
    };
    const std::vector<Case> cases {
        {"clicks on turns the cursor on", PrefKey::recClicks, false, false, true, true},
        {"cursor off turns clicks off", PrefKey::recCursor, true, true, false, false},
        {"clicks off leaves the cursor", PrefKey::recClicks, true, true, true, false},
        {"cursor on leaves clicks off", PrefKey::recCursor, false, false, true, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        PrefStore::shared().set(PrefKey::recCursor, c.cursorBefore);
        PrefStore::shared().set(PrefKey::recClicks, c.clicksBefore);
        rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
        rig.toggle(c.tile)->performPress();
        EXPECT_EQ(PrefStore::shared().boolValue(PrefKey::recCursor), c.cursorAfter) << c.name;
        EXPECT_EQ(PrefStore::shared().boolValue(PrefKey::recClicks), c.clicksAfter) << c.name;
        for (HudToggle* t : rig.hud.toggles())
            EXPECT_EQ(t->toolTip().endsWith("включено") && !t->toolTip().endsWith("выключено"), t->isOn()) << c.name;
    }
}

TEST(RecordHUD, TogglesReadThePreferenceTheyFlip)
{
    Rig rig;
    PrefStore::shared().set(PrefKey::recHudCompact, true);
    rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
    // Never written: the registered defaults.
    EXPECT_TRUE(rig.toggle(PrefKey::mic)->isOn());
    EXPECT_FALSE(rig.toggle(PrefKey::sound)->isOn());
    EXPECT_TRUE(rig.toggle(PrefKey::recCursor)->isOn());
    EXPECT_FALSE(rig.toggle(PrefKey::recClicks)->isOn());

    HudToggle* sound = rig.toggle(PrefKey::sound);
    QList<bool> told;
    sound->changed = [&](const QString&, bool on) { told << on; };
    sound->performPress();
    sound->performPress();
    EXPECT_EQ(told, (QList<bool> {true, false}));
    EXPECT_FALSE(PrefStore::shared().boolValue(PrefKey::sound));
    // The strip hides the title; the tip still names it.
    EXPECT_TRUE(sound->isCompact());
    EXPECT_EQ(sound->toolTip(), "Звук компьютера: выключено");

    HudToggle unregistered(
        QStringLiteral("mic"), QStringLiteral("Тест"), QStringLiteral("test.neverRegistered"), nullptr, false);
    EXPECT_FALSE(unregistered.isOn());
}

TEST(RecordHUD, FullTilesKeepTheirTitlesOnOneLine)
{
    Rig rig;
    PrefStore::shared().set(PrefKey::recHudCompact, false);
    rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
    ASSERT_NE(rig.hud.panel(), nullptr);
    ASSERT_EQ(rig.hud.toggles().size(), 4);
    for (HudToggle* t : rig.hud.toggles())
        EXPECT_EQ(t->titleLines(), 1) << t->key().toStdString() << " at " << t->width() << " pt";
    EXPECT_GE(rig.toggle(PrefKey::sound)->width(), rig.toggle(PrefKey::mic)->width());
    EXPECT_EQ(rig.hud.panel()->width(), 348) << "the panel keeps its width";
}

TEST(RecordHUD, ActionHeights)
{
    struct Case {
        const char* name;
        bool primary;
        const char* symbol;
        bool compact;
        int height;
    };
    const std::vector<Case> cases {
        {"strip, title only", false, "", true, 34},
        {"strip, record dot", true, "", true, 50},
        {"strip, symbol", false, "scissors", true, 50},
        {"strip, unknown symbol adds nothing", false, "no.such.symbol", true, 34},
        {"full, title only", false, "", false, 42},
        {"full, dot and symbol", true, "scissors", false, 42},
    };
    for (const Case& c : cases) {
        HudAction action(
            QStringLiteral("Отмена"), QStringLiteral("esc"), c.primary, QString::fromLatin1(c.symbol), c.compact);
        EXPECT_EQ(action.height(), c.height) << c.name;
        EXPECT_EQ(action.hint().isEmpty(), c.compact) << c.name << ": the strip drops the hint";
    }
}

TEST(RecordHUD, MicrophoneField)
{
    struct Case {
        const char* name;
        QList<AudioInput> mics;
        std::optional<AudioInput> systemDefault;
        QString stored;
        QString shown;
        QStringList menu; // checked entries start with "✓ "
    };
    const AudioInput usb {QStringLiteral("usb"), QStringLiteral("USB-микрофон")};
    const AudioInput builtIn {QStringLiteral("built-in"), QStringLiteral("Встроенный")};
    const std::vector<Case> cases {
        {"nothing stored", {usb, builtIn}, builtIn, "", "Встроенный",
            {"Микрофон для записи", "✓ Системный по умолчанию (Встроенный)", "USB-микрофон", "Встроенный"}},
        {"a connected choice", {usb, builtIn}, builtIn, "usb", "USB-микрофон",
            {"Микрофон для записи", "Системный по умолчанию (Встроенный)", "✓ USB-микрофон", "Встроенный"}},
        {"a disconnected choice falls back to the default", {builtIn}, builtIn, "usb", "Встроенный",
            {"Микрофон для записи", "✓ Системный по умолчанию (Встроенный)", "Встроенный"}},
        {"no microphone at all", {}, std::nullopt, "usb", "Микрофон не найден",
            {"Микрофон для записи", "✓ Системный по умолчанию", "Микрофоны не найдены — подключите микрофон"}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.mics = c.mics;
        rig.systemDefault = c.systemDefault;
        PrefStore::shared().set(PrefKey::recMicDevice, c.stored);
        rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
        MicPicker* picker = rig.hud.micPicker();
        EXPECT_EQ(picker->shownName(), c.shown) << c.name;
        EXPECT_EQ(picker->toolTip(), "Микрофон для записи: " + c.shown + ". Нажмите, чтобы выбрать другой") << c.name;
        const std::unique_ptr<QMenu> menu = picker->menu();
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << (action->isChecked() ? "✓ " : "") + action->text();
        EXPECT_EQ(entries, c.menu) << c.name;
        EXPECT_FALSE(menu->actions().first()->isEnabled()) << c.name;
    }
}

TEST(RecordHUD, PickingAMicrophoneStoresItAndTurnsTheMicrophoneOn)
{
    Rig rig;
    PrefStore::shared().set(PrefKey::mic, false);
    PrefStore::shared().set(PrefKey::recMicDevice, "usb");
    rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
    MicPicker* picker = rig.hud.micPicker();
    EXPECT_DOUBLE_EQ(picker->inkOpacity(), 0.6) << "dimmed while the microphone is off";
    EXPECT_FALSE(rig.toggle(PrefKey::mic)->isOn());

    // The default entry stores the empty string.
    picker->menu()->actions().at(1)->trigger();
    EXPECT_EQ(PrefStore::shared().string(PrefKey::recMicDevice), "");
    EXPECT_TRUE(PrefStore::shared().boolValue(PrefKey::mic));
    EXPECT_EQ(rig.toggle(PrefKey::mic)->toolTip(), "Микрофон: включено") << "the tile follows at once";
    EXPECT_DOUBLE_EQ(picker->inkOpacity(), 0.95);

    // A picker that does not turn the microphone on never touches "mic" and never dims.
    PrefStore::shared().set(PrefKey::mic, false);
    MicPicker voice(false, false);
    voice.inputs = rig.hud.inputs;
    voice.defaultInput = rig.hud.defaultInput;
    voice.refresh();
    EXPECT_DOUBLE_EQ(voice.inkOpacity(), 0.95);
    int changed = 0;
    voice.changed = [&] { ++changed; };
    voice.menu()->actions().at(2)->trigger();
    EXPECT_EQ(PrefStore::shared().string(PrefKey::recMicDevice), "usb");
    EXPECT_FALSE(PrefStore::shared().boolValue(PrefKey::mic));
    EXPECT_EQ(changed, 1);
}

TEST(RecordHUD, MicrophoneLevelRunsOnlyWhileWantedAndEndsWithThePanel)
{
    for (const bool compact : {false, true}) {
        Rig rig;
        TestLevel level;
        rig.hud.setLevelSource(&level);
        PrefStore::shared().set(PrefKey::recHudCompact, compact);
        rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
        HudToggle* mic = rig.toggle(PrefKey::mic);
        ASSERT_TRUE(mic->meter());
        EXPECT_TRUE(level.running) << compact;
        EXPECT_TRUE(mic->meter()->isVisible());
        EXPECT_FALSE(rig.toggle(PrefKey::sound)->meter()) << "only the microphone has a level";

        mic->performPress();
        EXPECT_FALSE(level.running) << "switched off, the capture ends";
        EXPECT_FALSE(mic->meter()->isVisible());
        mic->performPress();
        EXPECT_TRUE(level.running);

        std::optional<bool> runningAtStart;
        rig.hud.onStart = [&](RecordTarget, bool) { runningAtStart = level.running; };
        rig.hud.start(false);
        ASSERT_TRUE(runningAtStart);
        EXPECT_FALSE(*runningAtStart) << "the level's capture ends before the recording is asked for";
        EXPECT_GE(level.stops, 1);
        rig.hud.setLevelSource(nullptr);
    }

    Rig off;
    TestLevel level;
    off.hud.setLevelSource(&level);
    PrefStore::shared().set(PrefKey::mic, false);
    off.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
    EXPECT_FALSE(level.updates.contains(true)) << "the microphone off never starts it";
    off.hud.close();
    off.hud.setLevelSource(nullptr);

    Rig none;
    none.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
    EXPECT_FALSE(none.toggle(PrefKey::mic)->meter()) << "no source, no level";
}

} // namespace

namespace {

TEST(RecordHUD, WithoutACompositorTheWindowIsCutToItsCards)
{
    for (const bool compact : {false, true}) {
        Rig rig;
        rig.hud.hasCompositor = [] { return false; };
        PrefStore::shared().set(PrefKey::recHudCompact, compact);
        rig.hud.show(Rig::area(QRectF(100, 300, 400, 300)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.hud.panel()));
        QRect cards;
        for (HudCard* card : rig.hud.panel()->findChildren<HudCard*>())
            cards |= card->geometry();
        EXPECT_EQ(rig.hud.panel()->mask().boundingRect(), cards) << compact;
        if (!compact) {
            // The 8-pt gap between the two cards is cut away.
            const QList<HudCard*> two = rig.hud.panel()->findChildren<HudCard*>();
            ASSERT_EQ(two.size(), 2);
            const int gapY = std::min(two[0]->geometry().bottom(), two[1]->geometry().bottom()) + 4;
            EXPECT_FALSE(rig.hud.panel()->mask().contains(QPoint(174, gapY)));
            EXPECT_TRUE(rig.hud.panel()->mask().contains(QPoint(174, gapY - 8)));
        }
    }
}

} // namespace
