// The preference domain: registered defaults, stored values winning over them across
// launches, and the settings derived from them.
#include "app/prefs/Prefs.h"
#include "app/prefs/AfterShot.h"
#include "app/prefs/GeometryString.h"
#include "app/prefs/PrefDefaults.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "support/ChildProcess.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Checks the preference store against a full table of expected defaults, then what stored values,
// folders, qualities and connected microphones make of them. The tests work on one shared store
// kept in one file, so a value set in one test is still there for the next unless it is removed or
// overwritten. Tests that need defaults register them first. Survival across launches is tested by
// running the same test again in two child processes, one that writes and one that reads, while
// the microphone test adds and removes a source on the running sound server.
struct Expected {
    const char* key;
    char type;
    long long number; // Bool and Int
    const char* text; // String, UTF-8
};

// Every registered default, in registration order: the ten recording keys first.
const Expected kExpected[] = {
    {"mic", 'B', true, ""},
    {"sound", 'B', false, ""},
    {"rec.quality", 'I', 1080, ""},
    {"rec.fps", 'I', 30, ""},
    {"rec.cursor", 'B', true, ""},
    {"rec.clicks", 'B', false, ""},
    {"rec.countdown", 'I', 3, ""},
    {"rec.autoUpload", 'B', false, ""},
    {"rec.micDevice", 'S', 0, ""},
    {"rec.folder", 'S', 0, ""},
    {"app.menuIcon", 'B', true, ""},
    {"app.dock", 'B', false, ""},
    {"url.enabled", 'B', false, ""},
    {"agent.enabled", 'B', false, ""},
    {"hist.days", 'I', 7, ""},
    {"aio.remember", 'B', false, ""},
    {"after.shot.overlay", 'B', true, ""},
    {"after.shot.copy", 'B', true, ""},
    {"after.shot.save", 'B', false, ""},
    {"after.shot.upload", 'B', false, ""},
    {"after.shot.annotate", 'B', false, ""},
    {"after.shot.pin", 'B', false, ""},
    {"after.rec.overlay", 'B', true, ""},
    {"after.rec.copy", 'B', false, ""},
    {"after.rec.editor", 'B', false, ""},
    {"after.rec.open", 'B', false, ""},
    {"after.rec.again", 'B', false, ""},
    {"shot.hideIcons", 'B', false, ""},
    {"sound.on", 'B', false, ""},
    {"sound.name", 'S', 0, "Tink"},
    {"shot.format", 'I', 0, ""},
    {"shot.srgb", 'B', false, ""},
    {"shot.scale1x", 'B', true, ""},
    {"shot.border", 'B', false, ""},
    {"shot.timer", 'I', 5, ""},
    {"shot.cursor", 'B', false, ""},
    {"shot.freeze", 'B', true, ""},
    {"shot.backdrop", 'I', 0, ""},
    {"win.background", 'I', 1, ""},
    {"win.padding", 'I', 40, ""},
    {"win.shadow", 'B', false, ""},
    {"wall.mode", 'I', 0, ""},
    {"wall.path", 'S', 0, ""},
    {"cross.mode", 'B', true, ""},
    {"cross.loupe", 'B', false, ""},
    {"name.ask", 'B', false, ""},
    {"name.format", 'S', 0, "Снимок {дата} в {время}"},
    {"name.2x", 'B', false, ""},
    {"clip.mode", 'I', 0, ""},
    {"quick.position", 'I', 0, ""},
    {"quick.activeScreen", 'B', true, ""},
    {"quick.size", 'I', 2, ""},
    {"quick.autoClose", 'B', false, ""},
    {"quick.action", 'I', 0, ""},
    {"quick.interval", 'I', 30, ""},
    {"quick.closeDrag", 'B', true, ""},
    {"quick.closeUpload", 'B', true, ""},
    {"quick.saveAsk", 'I', 0, ""},
    {"ann.smooth", 'B', true, ""},
    {"ann.shadow", 'B', false, ""},
    {"ann.invert", 'B', false, ""},
    {"ann.expand", 'B', false, ""},
    {"ann.rememberBg", 'B', false, ""},
    {"ann.lastBg", 'I', 0, ""},
    {"ann.colorNames", 'B', false, ""},
    {"ann.onTop", 'B', true, ""},
    {"ann.dock", 'B', false, ""},
    {"ocr.lang", 'I', 0, ""},
    {"ocr.breaks", 'B', true, ""},
    {"ocr.links", 'B', false, ""},
    {"pin.round", 'B', true, ""},
    {"pin.shadow", 'B', true, ""},
    {"pin.border", 'B', false, ""},
    {"rec.pin", 'B', false, ""},
    {"rec.rememberArea", 'B', false, ""},
    {"rec.menuTime", 'B', true, ""},
    {"rec.dim", 'B', true, ""},
    {"rec.scale1x", 'B', true, ""},
    {"rec.mono", 'B', false, ""},
    {"rec.autoZoom", 'B', false, ""},
    {"rec.zoomLevel", 'I', 20, ""},
    {"rec.controls", 'B', true, ""},
    {"rec.dnd", 'B', false, ""},
    {"rec.keys", 'I', 0, ""},
    {"rec.gifWidth", 'I', 800, ""},
    {"rec.gifFps", 'I', 15, ""},
    {"rec.tracks", 'B', false, ""},
    {"clip.history", 'B', true, ""},
    {"clip.keep", 'I', 2, ""},
    {"clip.target", 'I', 0, ""},
    {"clip.plain", 'B', false, ""},
    {"clip.plainMod", 'I', 0, ""},
    {"clip.quickMod", 'I', 0, ""},
    {"clip.ignoreConcealed", 'B', true, ""},
    {"clip.ignoreTransient", 'B', true, ""},
};

// One call registers the recording keys and the others alike: the first test finds all 95 of them
// after it. Many tests call it in one process, so it has to bear being repeated.
void registerAll()
{
    RecSettings::registerDefaults();
}

} // namespace

TEST(PrefsDefaults, FreshDomainReadsEveryRegisteredDefault)
{
    registerAll();
    const PrefStore& prefs = PrefStore::shared();
    // Adding or dropping a preference means changing the table and this number together.
    ASSERT_EQ(std::size(kExpected), 95u);
    QSet<QString> seen;
    for (const Expected& e : kExpected) {
        const QString key = QString::fromUtf8(e.key);
        SCOPED_TRACE(e.key);
        EXPECT_FALSE(seen.contains(key)) << "registered twice";
        seen.insert(key);
        EXPECT_TRUE(prefs.isRegistered(key));
        // A registered default is not a stored value: contains() stays false while the reads below
        // return the default. This holds only while nothing is stored under these keys, so the
        // test must come before those in this process that leave a value behind.
        EXPECT_FALSE(prefs.contains(key)) << "a fresh domain stores nothing";
        // The type letter picks the getter and the column to compare: 'B' and 'I' use number, 'S'
        // uses text.
        switch (e.type) {
        case 'B':
            EXPECT_EQ(prefs.boolValue(key), e.number != 0);
            break;
        case 'I':
            EXPECT_EQ(prefs.intValue(key), e.number);
            break;
        case 'S':
            EXPECT_EQ(prefs.string(key), QString::fromUtf8(e.text));
            break;
        }
    }
    // The table in the code holds exactly these keys, the recording ones first.
    ASSERT_EQ(PrefDefaults::recording().size(), 10u);
    // 10 recording keys and 85 others. The assertion also keeps the index of the second loop
    // inside others().
    ASSERT_EQ(PrefDefaults::recording().size() + PrefDefaults::others().size(), std::size(kExpected));
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_STREQ(PrefDefaults::recording()[i].key, kExpected[i].key);
    // The second table starts at 0 again, so entry 10 here, app.menuIcon, is compared with
    // others()[0].
    for (std::size_t i = 10; i < std::size(kExpected); ++i)
        EXPECT_STREQ(PrefDefaults::others()[i - 10].key, kExpected[i].key);
}

TEST(PrefsDefaults, UnregisteredKeysReadEmptyFalseOrZero)
{
    registerAll();
    const PrefStore& prefs = PrefStore::shared();
    // The keys must be free of stored values as well as of defaults, so a test that writes one of
    // them, as the list test does with clipIgnoreApps, has to remove it again.
    for (const char* key : {PrefKey::shotLastArea, PrefKey::recLastArea, PrefKey::permResetFor, PrefKey::aioLast,
             PrefKey::annWeight, PrefKey::annArrowStyle, PrefKey::email, PrefKey::server, PrefKey::recHudCompact,
             PrefKey::recHudTopLeft, PrefKey::updateShown, PrefKey::statsInstall, PrefKey::clipIgnoreApps, "hk.area"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(prefs.isRegistered(key));
        // A null and an empty QString compare equal, so this accepts either.
        EXPECT_EQ(prefs.string(key), QString());
        EXPECT_FALSE(prefs.boolValue(key));
        EXPECT_EQ(prefs.intValue(key), 0);
        EXPECT_TRUE(prefs.stringList(key).isEmpty());
    }
}

// A value the user stored, a false, a 0 or an empty text among them, must win over the
// registered default after the next launch registers the defaults again.
TEST(PrefsStored, ValuesSurviveRegistrationInANewProcess)
{
    // One test body plays three parts, told apart by the role: the parent has an empty one, the
    // children are started as "write" and "read".
    if (childRole() == QLatin1String("write")) {
        registerAll();
        PrefStore& prefs = PrefStore::shared();
        // The values differ from the defaults, so a default that wins by mistake shows: 60 against
        // 30, false against true, 0 against 7, and an empty text against the file name pattern.
        prefs.set(PrefKey::recFps, 60);
        prefs.set(PrefKey::appMenuIcon, false);
        prefs.set(PrefKey::histDays, 0);
        prefs.set(PrefKey::nameFormat, QString());
        // A comma, quotation marks and Cyrillic letters: the text must come back whole, neither
        // split into a list nor changed in encoding.
        prefs.set(PrefKey::soundName, QStringLiteral("Glass, «звук»"));
        prefs.set(PrefKey::clipIgnoreApps, QStringList {QStringLiteral("org.keepassxc.KeePassXC")});
        return;
    }
    if (childRole() == QLatin1String("read")) {
        // Registering before reading is the order under test: the defaults arrive when the stored
        // values are already in the file.
        registerAll();
        const PrefStore& prefs = PrefStore::shared();
        QJsonObject values;
        values[QStringLiteral("fps")] = prefs.intValue(PrefKey::recFps);
        values[QStringLiteral("menuIcon")] = prefs.boolValue(PrefKey::appMenuIcon);
        values[QStringLiteral("histDays")] = prefs.intValue(PrefKey::histDays);
        values[QStringLiteral("nameFormat")] = prefs.string(PrefKey::nameFormat);
        // Records that the empty text is really stored, apart from what the getter returns for it.
        values[QStringLiteral("nameFormatStored")] = prefs.contains(PrefKey::nameFormat);
        values[QStringLiteral("soundName")] = prefs.string(PrefKey::soundName);
        values[QStringLiteral("apps")] = prefs.stringList(PrefKey::clipIgnoreApps).join(QLatin1Char('|'));
        values[QStringLiteral("quality")] = prefs.intValue(PrefKey::recQuality);
        // The mark in front lets the parent find this line among the other output of the test run.
        // Compact JSON has no line breaks, which the parent relies on when it cuts at the first
        // newline.
        std::printf("VALUES %s\n", QJsonDocument(values).toJson(QJsonDocument::Compact).constData());
        return;
    }
    // A child with another role stops here; only the parent goes on, so children do not start
    // children of their own.
    if (!childRole().isEmpty())
        return;

    // The child is asked for by this test's full name, here and again for "read"; a renamed test
    // needs both strings changed.
    const ChildResult write
        = runChildTest(QStringLiteral("PrefsStored.ValuesSurviveRegistrationInANewProcess"), QStringLiteral("write"));
    ASSERT_TRUE(write.finished);
    ASSERT_EQ(write.exitCode, 0) << write.err.constData();
    // The child's writes must have reached the same file that this process uses, and must be there
    // once the child has ended.
    ASSERT_TRUE(QFile::exists(PrefStore::shared().fileName()));
    // A second new process has nothing in memory from the writer, so what it reports comes from
    // the file.
    const ChildResult read
        = runChildTest(QStringLiteral("PrefsStored.ValuesSurviveRegistrationInANewProcess"), QStringLiteral("read"));
    ASSERT_EQ(read.exitCode, 0) << read.err.constData();
    const int at = read.out.indexOf("VALUES ");
    ASSERT_GE(at, 0) << read.out.constData();
    // 7 is the length of "VALUES ". With the mark at 100 and the newline at 150, the text starts
    // at 107 and is 150 - 100 - 7 = 43 bytes long.
    const QByteArray line = read.out.mid(at + 7, read.out.indexOf('\n', at) - at - 7);
    const QJsonObject values = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(values[QStringLiteral("fps")].toInt(), 60);
    EXPECT_EQ(values[QStringLiteral("menuIcon")].toBool(), false);
    EXPECT_EQ(values[QStringLiteral("histDays")].toInt(), 0);
    EXPECT_EQ(values[QStringLiteral("nameFormat")].toString(), QString());
    EXPECT_TRUE(values[QStringLiteral("nameFormatStored")].toBool());
    EXPECT_EQ(values[QStringLiteral("soundName")].toString(), QStringLiteral("Glass, «звук»"));
    EXPECT_EQ(values[QStringLiteral("apps")].toString(), QStringLiteral("org.keepassxc.KeePassXC"));
    EXPECT_EQ(values[QStringLiteral("quality")].toInt(), 1080) << "untouched keys keep their default";

    // The child wrote the one preference file every later test of this process reads.
    for (const char* key : {PrefKey::recFps, PrefKey::appMenuIcon, PrefKey::histDays, PrefKey::nameFormat,
             PrefKey::soundName, PrefKey::clipIgnoreApps})
        PrefStore::shared().remove(QString::fromLatin1(key));
}

TEST(PrefsStored, StringListsRoundTrip)
{
    PrefStore& prefs = PrefStore::shared();
    // The hard cases for a list kept as text: no items at all, which must not return as one empty
    // item, a comma inside an item, an empty item in the middle, and an equals sign.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("one")},
        {QStringLiteral("a, b"), QStringLiteral("c")},
        {QStringLiteral("ru.пример.app"), QStringLiteral(""), QStringLiteral("x=y")},
    };
    for (const QStringList& list : cases) {
        prefs.set(PrefKey::clipIgnoreApps, list);
        EXPECT_EQ(prefs.stringList(PrefKey::clipIgnoreApps), list) << list.join(QLatin1Char('|')).toStdString();
    }
    // The key has no registered default, so once removed it reads as an empty list.
    prefs.remove(PrefKey::clipIgnoreApps);
    EXPECT_TRUE(prefs.stringList(PrefKey::clipIgnoreApps).isEmpty());
}

TEST(RecSettingsFolders, CustomFolderRuleForRecordingsAndShots)
{
    registerAll();
    PrefStore& prefs = PrefStore::shared();
    const QString home = QDir::homePath();
    struct Case {
        QString stored;
        QString recordings;
        QString shots;
    };
    // Only an absolute path counts as a choice, and then recordings and shots share it. A relative
    // path falls back to the two standard folders, and so does "~/Videos", as the tilde is not
    // expanded. The empty text comes again at the end to show that clearing a choice brings the
    // standard folders back.
    const Case cases[] = {
        {QString(), home + "/Videos/Quobix", home + "/Pictures/Quobix"},
        {"/x/y", "/x/y", "/x/y"},
        {"relative/folder", home + "/Videos/Quobix", home + "/Pictures/Quobix"},
        {"~/Videos", home + "/Videos/Quobix", home + "/Pictures/Quobix"},
        {QString(), home + "/Videos/Quobix", home + "/Pictures/Quobix"},
    };
    for (const Case& c : cases) {
        prefs.set(PrefKey::recFolder, c.stored);
        EXPECT_EQ(RecSettings::folder(), c.recordings) << c.stored.toStdString();
        EXPECT_EQ(Prefs::shotFolder(), c.shots) << c.stored.toStdString();
    }
    // The test makes no folder either, so one found here would come from asking for its path.
    EXPECT_FALSE(QDir(home + "/Videos/Quobix").exists()) << "the getters create nothing";
}

TEST(RecSettingsQuality, MaxSideByQuality)
{
    registerAll();
    // The four known qualities give the long side of a 16:9 picture: 1080 * 16 / 9 = 1920. Other
    // numbers are not moved to the nearest quality: 1000, 0 and a negative one all give 4096.
    const std::pair<long long, double> cases[] = {
        {720, 1280},
        {1080, 1920},
        {1440, 2560},
        {2160, 3840},
        {0, 4096},
        {1000, 4096},
        {-5, 4096},
    };
    for (auto [quality, side] : cases) {
        PrefStore::shared().set(PrefKey::recQuality, quality);
        EXPECT_EQ(RecSettings::maxSide(), side) << quality;
    }
    // Removing the key, unlike storing 0, uncovers the registered default again.
    PrefStore::shared().remove(PrefKey::recQuality);
    EXPECT_EQ(RecSettings::maxSide(), 1920) << "the registered 1080";
}

TEST(AfterShotPrefs, ReadsTheSixSwitchesAsStored)
{
    registerAll();
    PrefStore& prefs = PrefStore::shared();
    EXPECT_EQ(AfterShot::fromPrefs(), (AfterShot {true, true, false, false, false, false}));
    prefs.set(PrefKey::afterShotOverlay, false);
    prefs.set(PrefKey::afterShotSave, true);
    prefs.set(PrefKey::afterShotPin, true);
    // Only the three values set above change: the first, overlay, goes off, the third, save, and
    // the sixth, pin, go on. Copy stays on by its default.
    EXPECT_EQ(AfterShot::fromPrefs(), (AfterShot {false, true, true, false, false, true}));
}

TEST(GeometryStrings, RoundTripAndLenientReading)
{
    // Zero, negative and fractional numbers and a large one must all survive being written as
    // text. QRectF's == forgives tiny rounding differences.
    const QRectF rects[] = {{0, 0, 0, 0}, {10, 20, 300, 400}, {-1920, -200.5, 1920, 1080}, {0.25, 1e6, 3.5, 7}};
    for (const QRectF& rect : rects)
        EXPECT_EQ(GeometryString::toRect(GeometryString::fromRect(rect)), rect);
    // The exact text matters here and not just the round trip: whole numbers carry no decimal
    // point, and a space follows each comma.
    EXPECT_EQ(GeometryString::fromRect({10, 20, 300, 400}), QStringLiteral("{{10, 20}, {300, 400}}"));
    EXPECT_EQ(GeometryString::fromPoint({-3, 4.5}), QStringLiteral("{-3, 4.5}"));
    EXPECT_EQ(GeometryString::toPoint(QStringLiteral("{-3, 4.5}")), QPointF(-3, 4.5));

    // Spaces do not matter, missing numbers become 0 and text without numbers gives an empty
    // rectangle. In the last case 2 ends up as y: nan and inf take no place, so 1e999, too large
    // and read as 0, is the first number and 2 the second, with width and height left at 0.
    const std::pair<const char*, QRectF> lenient[] = {
        {"{{1,2},{3,4}}", {1, 2, 3, 4}},
        {"  { { 1 , 2 } , { 3 , 4 } } ", {1, 2, 3, 4}},
        {"{{1, 2}, {3}}", {1, 2, 3, 0}},
        {"", {}},
        {"garbage", {}},
        {"{{nan, inf}, {1e999, 2}}", {0, 2, 0, 0}},
    };
    for (auto [text, rect] : lenient)
        EXPECT_EQ(GeometryString::toRect(QString::fromUtf8(text)), rect) << text;
    EXPECT_EQ(GeometryString::toPoint(QStringLiteral("nothing")), QPointF());
}

namespace {

// True only when the program ran, ended within ten seconds and returned 0. waitForFinished() also
// fails when it could not be started, so a missing pactl reads as false. On failure out is left as
// it was.
bool pactl(const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    // Trimmed because pactl ends its answer with a newline, and the module number is later passed
    // back as an argument.
    if (out)
        *out = process.readAllStandardOutput().trimmed();
    return true;
}

// Asks for the list anew on each call, so it can be polled while a device comes or goes.
bool hasInput(const QString& id)
{
    for (const AudioInput& input : RecSettings::microphones()) {
        if (input.id == id)
            return true;
    }
    return false;
}

} // namespace

// The headless desktop's sound server has a null sink (whose monitor is not a microphone)
// and the null source "quobix_mic" as the default input.
TEST(RecSettingsMicrophones, ChoiceFollowsWhatIsConnected)
{
    registerAll();
    ASSERT_TRUE(pactl({QStringLiteral("info")})) << "the headless desktop runs a PulseAudio server";
    const QList<AudioInput> inputs = RecSettings::microphones();
    ASSERT_FALSE(inputs.isEmpty());
    for (const AudioInput& input : inputs)
        EXPECT_FALSE(input.id.endsWith(QLatin1String(".monitor"))) << input.id.toStdString();
    EXPECT_TRUE(hasInput(QStringLiteral("quobix_mic")));
    // The sound server tells the default input a moment after the first ask.
    ASSERT_TRUE(XTools::waitUntil([] { return RecSettings::micDevice().has_value(); }));
    EXPECT_EQ(RecSettings::micDevice()->id, QStringLiteral("quobix_mic")) << "empty choice: the default input";

    QByteArray module;
    // load-module prints the number of the new module, which is kept because unload-module needs
    // it further down.
    ASSERT_TRUE(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                          QStringLiteral("source_name=quobix_usb_mic"), QStringLiteral("description=USB")},
        &module));
    // pactl returns before the new source has to be visible here, so the test waits for it to
    // appear before choosing it.
    ASSERT_TRUE(XTools::waitUntil([&] { return hasInput(QStringLiteral("quobix_usb_mic")); }, 10000));
    PrefStore::shared().set(PrefKey::recMicDevice, QStringLiteral("quobix_usb_mic"));
    ASSERT_TRUE(RecSettings::micDevice().has_value());
    EXPECT_EQ(RecSettings::micDevice()->id, QStringLiteral("quobix_usb_mic"));

    ASSERT_TRUE(pactl({QStringLiteral("unload-module"), QString::fromUtf8(module)}));
    // The stored choice still names the removed source. The test waits until it is gone from the
    // list, since the fallback depends on what is connected and not on the preference.
    ASSERT_TRUE(XTools::waitUntil([&] { return !hasInput(QStringLiteral("quobix_usb_mic")); }, 10000));
    ASSERT_TRUE(RecSettings::micDevice().has_value());
    EXPECT_EQ(RecSettings::micDevice()->id, QStringLiteral("quobix_mic")) << "unplugged: back to the default";
}
