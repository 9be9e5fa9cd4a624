// The mark-up window on the real desktop: its rows, the keys as the X server delivers them,
// what copy, save and link hand out, and the preferences it follows.
#include "shots/PreviewWindow.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/AppParts.h"

#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "capture/Backdrop.h"
#include "cloud/Cloud.h"
#include "cloud/Keychain.h"
#include "platform/ActivationPolicy.h"
#include "platform/OwnWindowOrder.h"
#include "platform/WindowStack.h"
#include "shots/ToolSegments.h"
#include "shots/markup/ColorNames.h"
#include "shots/markup/EditorView.h"
#include "support/QtPrinters.h"
#include "support/ServiceStandIn.h"
#include "support/ToastText.h"
#include "support/XTools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QColor kPaint(40, 170, 90);

Shot shotOf(QSize size, double scale = 1)
{
    Shot shot;
    shot.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    shot.image.fill(kPaint);
    shot.scale = scale;
    return shot;
}

// Where a control ends, counted from its window's left edge.
int rightEdge(const QWidget* control)
{
    return control->mapTo(control->window(), QPoint(control->width(), 0)).x();
}

// A pop-up menu's entry, chosen as the user does.
void choose(QComboBox* menu, int row)
{
    menu->setCurrentIndex(row);
    Q_EMIT menu->activated(row);
}

// Every preference the window reads, back to its registered default after each test.
class PreviewDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        RecSettings::registerDefaults();
        for (const char* key : kKeys)
            prefs.remove(key);
    }
    void TearDown() override
    {
        for (const char* key : kKeys)
            prefs.remove(key);
        QApplication::clipboard()->clear();
    }

    template <class T>
    T* part(const char* name)
    {
        return preview.window() ? preview.window()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    void open(const Shot& shot)
    {
        preview.show(shot);
        ASSERT_TRUE(preview.window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.window()));
        ASSERT_TRUE(XTools::waitUntil([&] { return preview.editor() && preview.editor()->hasFocus(); }))
            << "the canvas never got the keyboard";
    }

    // A left-button drag on the canvas, as Qt events, between two view points.
    void drag(QPoint from, QPoint to)
    {
        EditorView* view = preview.editor();
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void drawArrow()
    {
        const QPoint middle = preview.editor()->rect().center();
        drag(middle - QPoint(60, 30), middle + QPoint(60, 30));
    }

    bool keys(const QString& combination) { return XTools::xdotool({u"key"_s, combination}); }

    static constexpr const char* kKeys[]
        = {PrefKey::annOnTop, PrefKey::annDock, PrefKey::annWeight, PrefKey::annArrowStyle, PrefKey::annRememberBg,
            PrefKey::annLastBg, PrefKey::annColorNames, PrefKey::clipMode, PrefKey::server, PrefKey::email};
    PrefStore& prefs = PrefStore::shared();
    PreviewWindow preview;
};

QImage clipboardImage()
{
    return QApplication::clipboard()->image();
}

TEST_F(PreviewDesktop, OpensWithItsThreeRowsSizedToTheShot)
{
    prefs.set(PrefKey::annOnTop, true);
    open(shotOf({3000, 1500}, 2));
    QWidget* window = preview.window();
    EXPECT_EQ(window->windowTitle(), u"Снимок"_s);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(preview.editor()->size(), QSize(720, 360)) << "the pixels count as points whatever the scale";
    EXPECT_EQ(window->size(), QSize(720, 482));
    EXPECT_EQ(window->minimumSize(), QSize(580, 362));
    EXPECT_EQ(preview.editor()->canvas().imagePixelSize(), QSizeF(3000, 1500));

    auto* tools = part<ToolSegments>("tools");
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->selected(), Tool::arrow);
    EXPECT_EQ(tools->segment(Tool::arrow)->toolTip(), u"Стрелка (A)"_s);
    EXPECT_EQ(tools->segment(Tool::spotlight)->toolTip(), u"Подсветить область (S)"_s);
    for (Tool tool : Tools::all()) {
        EXPECT_FALSE(tools->segment(tool)->icon().isNull()) << ToolSegments::symbol(tool).toStdString();
        EXPECT_EQ(tools->segment(tool)->width(), 34);
    }
    auto* undo = part<QPushButton>("undo");
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->text(), u"Отменить"_s);
    EXPECT_EQ(undo->toolTip(), u"Отменить последнее действие (Ctrl+Z). Вернуть — Ctrl+Shift+Z"_s);

    EXPECT_FALSE(part<QLabel>("colorName")) << "only with ann.colorNames";
    auto* backdrop = part<QComboBox>("backdrop");
    ASSERT_TRUE(backdrop);
    ASSERT_EQ(backdrop->count(), 8);
    EXPECT_EQ(backdrop->itemText(0), u"Без фона"_s);
    EXPECT_EQ(backdrop->itemText(3), u"Фон: "_s + Backdrop::menu()[2].first);
    EXPECT_EQ(backdrop->currentData().toInt(), 0);
    auto* weight = part<QComboBox>("weight");
    ASSERT_TRUE(weight);
    EXPECT_EQ(weight->currentText(), u"Средняя линия"_s) << "ann.weight absent";
    EXPECT_EQ(preview.editor()->canvas().weight, 1.0);
    auto* arrow = part<QComboBox>("arrowStyle");
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->currentText(), u"Стрелка залитая"_s);
    EXPECT_FALSE(arrow->itemIcon(2).isNull());

    EXPECT_EQ(preview.statusText(), u"Скопировано в буфер"_s);
    const auto* link = part<QPushButton>("link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->toolTip(), u"Загрузить в Quobix и скопировать ссылку (Ctrl+L или Ctrl+U)"_s);
    EXPECT_FALSE(link->icon().isNull());
    EXPECT_EQ(part<QPushButton>("save")->text(), u"Сохранить…"_s);
    EXPECT_EQ(part<QPushButton>("copy")->toolTip(), u"Скопировать в буфер (Enter или Ctrl+C)"_s);

    // Every row fits the narrowest window.
    window->resize(window->minimumSize());
    QTest::qWait(50);
    EXPECT_EQ(window->size(), QSize(580, 362));
    for (const char* name : {"undo", "save", "link", "copy"})
        EXPECT_LE(rightEdge(part<QWidget>(name)), 580 - 14) << name;
    EXPECT_GT(preview.editor()->height(), 200);

    // A mark shows the hint; a tool letter on the canvas moves the tool bar with it.
    drawArrow();
    EXPECT_EQ(preview.statusText(), u"Есть пометки — нажми «Копировать»"_s);
    ASSERT_TRUE(keys(u"r"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return tools->selected() == Tool::rect; }));
    EXPECT_EQ(preview.editor()->canvas().tool(), Tool::rect);
    tools->segment(Tool::pen)->click();
    EXPECT_EQ(preview.editor()->canvas().tool(), Tool::pen);
}

TEST_F(PreviewDesktop, FollowsItsPreferencesAndRemembersChoices)
{
    prefs.set(PrefKey::annOnTop, false);
    prefs.set(PrefKey::annColorNames, true);
    open(shotOf({400, 300}));
    EXPECT_FALSE(preview.window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(preview.editor()->size(), QSize(580, 300));
    auto* name = part<QLabel>("colorName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), ColorNames::name(preview.editor()->canvas().color));
    // The style row, with the colour's name, fits the narrowest window.
    preview.window()->resize(preview.window()->minimumSize());
    QTest::qWait(50);
    EXPECT_LE(rightEdge(part<QWidget>("arrowStyle")), 580 - 14);

    // Weight, arrow head and backdrop are written as they are chosen.
    drawArrow();
    part<ToolSegments>("tools")->segment(Tool::select)->click();
    drag(preview.editor()->rect().center(), preview.editor()->rect().center());
    ASSERT_TRUE(preview.editor()->canvas().selected()) << "the arrow is chosen for restyling";
    auto* weight = part<QComboBox>("weight");
    choose(weight, 2);
    EXPECT_EQ(prefs.intValue(PrefKey::annWeight), 3);
    EXPECT_DOUBLE_EQ(preview.editor()->canvas().weight, 1.7);
    auto* arrow = part<QComboBox>("arrowStyle");
    choose(arrow, 1);
    EXPECT_EQ(prefs.intValue(PrefKey::annArrowStyle), 1);
    EXPECT_EQ(preview.editor()->canvas().arrowStyle, 1);
    EXPECT_DOUBLE_EQ(preview.editor()->canvas().items()[0].weight, 1.7) << "the selected mark follows";
    EXPECT_EQ(preview.editor()->canvas().items()[0].style, 1);
    // The colour well: the canvas's colour and the name beside it.
    auto* well = part<QAbstractButton>("colorWell");
    ASSERT_TRUE(well);
    well->click();
    auto* chooser = preview.window()->findChild<QColorDialog*>();
    ASSERT_TRUE(chooser);
    chooser->setCurrentColor(QColor(0, 0, 255));
    chooser->accept();
    EXPECT_EQ(preview.editor()->canvas().color, QColor(0, 0, 255));
    EXPECT_EQ(preview.editor()->canvas().items()[0].color, QColor(0, 0, 255));
    EXPECT_EQ(name->text(), ColorNames::name(QColor(0, 0, 255)));

    auto* backdrop = part<QComboBox>("backdrop");
    choose(backdrop, 3);
    EXPECT_EQ(prefs.intValue(PrefKey::annLastBg), 3);
    EXPECT_EQ(preview.editor()->canvas().backdrop(), 3);

    // Without "ann.rememberBg" a new window starts bare; with it, with the last backdrop.
    open(shotOf({400, 300}));
    EXPECT_EQ(preview.editor()->canvas().backdrop(), 0);
    EXPECT_EQ(part<QComboBox>("weight")->currentText(), u"Толстая линия"_s);
    EXPECT_DOUBLE_EQ(preview.editor()->canvas().weight, 1.7);
    EXPECT_EQ(part<QComboBox>("arrowStyle")->currentData().toInt(), 1);
    prefs.set(PrefKey::annRememberBg, true);
    open(shotOf({400, 300}));
    EXPECT_EQ(preview.editor()->canvas().backdrop(), 3);
    EXPECT_EQ(part<QComboBox>("backdrop")->currentData().toInt(), 3);
    prefs.set(PrefKey::annLastBg, 9);
    open(shotOf({400, 300}));
    EXPECT_EQ(preview.editor()->canvas().backdrop(), 0) << "an unknown backdrop means none";
    EXPECT_EQ(part<QComboBox>("backdrop")->currentData().toInt(), 0);
    EXPECT_EQ(preview.editor()->canvas().color, QColor::fromRgbF(1.0f, 0.42f, 0.34f)) << "the colour is not kept";

    // "ann.dock": a taskbar entry while the window is open, back to "app.dock" after.
    prefs.set(PrefKey::annDock, true);
    open(shotOf({400, 300}));
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Regular);
    preview.window()->close();
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Accessory);
}

TEST_F(PreviewDesktop, SecondShotReplacesTheFirstWithAnEmptyHistory)
{
    open(shotOf({400, 300}));
    drawArrow();
    const QPointer<QWidget> first = preview.window();
    ASSERT_EQ(preview.editor()->canvas().items().size(), 1);
    open(shotOf({500, 300}));
    EXPECT_TRUE(XTools::waitUntil([&] { return !first; })) << "the first window goes";
    EXPECT_TRUE(preview.editor()->canvas().items().isEmpty());
    EXPECT_EQ(preview.editor()->canvas().undoDepth(), 0);
    EXPECT_EQ(preview.result()->image.width(), 500);

    ASSERT_TRUE(keys(u"ctrl+w"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return !preview.window(); }));
    EXPECT_FALSE(preview.result());
}

// Copy without any change hands out the shot as it was opened, bitmap and scale; with a mark,
// Enter copies the marked picture. Either way the window closes and says so.
TEST_F(PreviewDesktop, CopyHandsOutTheShotUntouchedOrMarked)
{
    Shot shot = shotOf({300, 200}, 2);
    shot.image.setPixelColor(5, 7, QColor(1, 2, 3));
    open(shot);
    const std::optional<Shot> untouched = preview.result();
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->scale, 2);
    EXPECT_EQ(untouched->image.cacheKey(), shot.image.cacheKey()) << "the very bitmap, not a redraw";
    part<QPushButton>("copy")->click();
    EXPECT_TRUE(XTools::waitUntil([&] { return !preview.window(); }));
    EXPECT_EQ(shownToastText(), u"Скопировано"_s);
    QImage copied = clipboardImage();
    ASSERT_EQ(copied.size(), QSize(300, 200));
    EXPECT_EQ(copied.pixelColor(5, 7).rgb(), QColor(1, 2, 3).rgb());

    open(shotOf({300, 200}));
    drawArrow();
    ASSERT_TRUE(keys(u"Return"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return !preview.window(); }));
    copied = clipboardImage();
    ASSERT_EQ(copied.size(), QSize(300, 200));
    int marked = 0;
    for (int y = 0; y < copied.height(); ++y) {
        for (int x = 0; x < copied.width(); ++x)
            marked += copied.pixelColor(x, y).rgb() != kPaint.rgb() ? 1 : 0;
    }
    EXPECT_GT(marked, 100) << "the arrow is in the copy";
}

// When the clipboard cannot take the picture (here: the temporary copy the file mode needs
// cannot be written), the window and its marks stay and the status line says so.
TEST_F(PreviewDesktop, FailedCopyKeepsTheWindowAndItsMarks)
{
    QTemporaryDir blocked;
    for (const char* place : {"runtime/Quobix", "cache/Quobix"}) {
        const QString path = blocked.filePath(QString::fromLatin1(place));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << "a file where the folder should go";
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("XDG_CACHE_HOME", cache);
    });
    qputenv("XDG_RUNTIME_DIR", blocked.filePath(u"runtime"_s).toUtf8());
    qputenv("XDG_CACHE_HOME", blocked.filePath(u"cache"_s).toUtf8());
    prefs.set(PrefKey::clipMode, 1);
    QApplication::clipboard()->setText(u"before"_s);

    // A notice of an earlier copy has gone.
    ASSERT_TRUE(XTools::waitUntil([] { return shownToastText().isEmpty(); }, 4000));
    open(shotOf({300, 200}));
    drawArrow();
    ASSERT_TRUE(keys(u"Return"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return preview.statusText() == u"Не получилось скопировать"_s; }));
    QTest::qWait(100);
    ASSERT_TRUE(preview.window());
    EXPECT_TRUE(preview.window()->isVisible());
    EXPECT_EQ(preview.editor()->canvas().items().size(), 1);
    EXPECT_NE(shownToastText(), u"Скопировано"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"before"_s);
}

// Keys as the X server delivers them: the window's shortcuts while the canvas has the keyboard,
// and the text field's own keys while a text is typed.
TEST_F(PreviewDesktop, KeysOfTheWindowAndOfATextBeingTyped)
{
    open(shotOf({400, 300}));
    drawArrow();
    ASSERT_EQ(preview.editor()->canvas().items().size(), 1);
    ASSERT_TRUE(keys(u"ctrl+z"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return preview.editor()->canvas().items().isEmpty(); }));
    ASSERT_TRUE(keys(u"ctrl+shift+z"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return preview.editor()->canvas().items().size() == 1; }));
    part<QPushButton>("undo")->click();
    EXPECT_TRUE(preview.editor()->canvas().items().isEmpty());
    ASSERT_TRUE(keys(u"ctrl+shift+z"_s));
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.editor()->canvas().items().size() == 1; }));

    // A text: Ctrl+A and Ctrl+C, Ctrl+Z reach the field; Enter commits without copying.
    preview.editor()->setTool(Tool::text);
    const QPoint at = preview.editor()->rect().center() + QPoint(-100, 60);
    drag(at, at);
    ASSERT_TRUE(
        XTools::waitUntil([&] { return preview.editor()->textField() && preview.editor()->textField()->hasFocus(); }));
    ASSERT_TRUE(XTools::xdotool({u"type"_s, u"hello"_s}));
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.editor()->textField()->text() == u"hello"_s; }));
    ASSERT_TRUE(keys(u"ctrl+a"_s));
    ASSERT_TRUE(keys(u"ctrl+c"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return QApplication::clipboard()->text() == u"hello"_s; }))
        << "Ctrl+C copies the field's text, not the picture";
    ASSERT_TRUE(XTools::xdotool({u"type"_s, u"bye"_s}));
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.editor()->textField()->text() == u"bye"_s; }));
    ASSERT_TRUE(keys(u"ctrl+z"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return preview.editor()->textField()->text() == u"hello"_s; }))
        << "Ctrl+Z undoes typing in the field";
    EXPECT_EQ(preview.editor()->canvas().items().size(), 1) << "the marks are left alone";
    ASSERT_TRUE(keys(u"Return"_s));
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.editor()->canvas().items().size() == 2; }));
    QTest::qWait(100);
    EXPECT_TRUE(preview.window()) << "Enter committed the text, it did not copy";
    EXPECT_EQ(preview.editor()->canvas().items()[1].text, u"hello"_s);

    // Escape commits too.
    drag(at + QPoint(0, 40), at + QPoint(0, 40));
    ASSERT_TRUE(
        XTools::waitUntil([&] { return preview.editor()->textField() && preview.editor()->textField()->hasFocus(); }));
    ASSERT_TRUE(XTools::xdotool({u"type"_s, u"two"_s}));
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.editor()->textField()->text() == u"two"_s; }));
    ASSERT_TRUE(keys(u"Escape"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return preview.editor()->canvas().items().size() == 3; }));
    EXPECT_TRUE(preview.window());

    // Ctrl+C with no text typed copies the picture and closes.
    ASSERT_TRUE(keys(u"ctrl+c"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return !preview.window(); }));
    EXPECT_EQ(clipboardImage().size(), QSize(400, 300));
}

// The window's shortcuts are found by the key's position: under a Russian layout Ctrl+Я is
// Ctrl+Z and Ctrl+Ц is Ctrl+W.
TEST_F(PreviewDesktop, ShortcutsFollowTheKeyPositionUnderARussianLayout)
{
    open(shotOf({400, 300}));
    drawArrow();
    ASSERT_EQ(preview.editor()->canvas().items().size(), 1);
    ASSERT_EQ(QProcess::execute(u"setxkbmap"_s, {u"ru"_s}), 0);
    const auto us = qScopeGuard([] { QProcess::execute(u"setxkbmap"_s, {u"us"_s}); });
    ASSERT_TRUE(keys(u"ctrl+Cyrillic_ya"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return preview.editor()->canvas().items().isEmpty(); }));
    ASSERT_TRUE(keys(u"ctrl+Cyrillic_tse"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return !preview.window(); }));
}

// Ctrl+S commits a text being typed and opens the save dialog on the window; the file holds
// the marked picture.
TEST_F(PreviewDesktop, SaveWritesTheMarkedPictureThroughTheDialog)
{
    QTemporaryDir folder;
    prefs.set(PrefKey::recFolder, folder.path());
    const auto forget = qScopeGuard([&] { prefs.remove(PrefKey::recFolder); });
    open(shotOf({300, 200}));
    preview.editor()->setTool(Tool::text);
    const QPoint at = preview.editor()->rect().center();
    drag(at, at);
    ASSERT_TRUE(
        XTools::waitUntil([&] { return preview.editor()->textField() && preview.editor()->textField()->hasFocus(); }));
    ASSERT_TRUE(XTools::xdotool({u"type"_s, u"note"_s}));
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.editor()->textField()->text() == u"note"_s; }));
    ASSERT_TRUE(keys(u"ctrl+s"_s));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(XTools::waitUntil([&] {
        dialog = preview.window() ? preview.window()->findChild<QFileDialog*>() : nullptr;
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(preview.editor()->canvas().items().size(), 1) << "the text was committed first";
    const QString file = folder.filePath(u"marked.png"_s);
    dialog->selectFile(file);
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(XTools::waitUntil([&] { return QFile::exists(file); }));
    const QImage saved(file);
    ASSERT_EQ(saved.size(), QSize(300, 200));
    EXPECT_TRUE(preview.window()) << "the window stays open";
    EXPECT_NE(saved, shotOf({300, 200}).image);
}

// The colour chooser stands beside the window and leaves its marks in sight: every colour
// picked shows on the selected mark at once, and the whole series is one undo step. After the
// chooser, and after the save dialog, the window has the keyboard again: a tool letter works
// without a click.
TEST_F(PreviewDesktop, ColourChooserBesideTheWindowAndKeysBackAfterDialogs)
{
    OwnWindowOrder::install();
    open(shotOf({400, 300}));
    drawArrow();
    auto* tools = part<ToolSegments>("tools");
    ASSERT_TRUE(tools);
    const MarkupCanvas& canvas = preview.editor()->canvas();
    ASSERT_EQ(canvas.items().size(), 1);
    tools->segment(Tool::select)->click();
    drag(preview.editor()->rect().center(), preview.editor()->rect().center());
    ASSERT_TRUE(canvas.selected()) << "the arrow is chosen for restyling";
    const qsizetype depth = canvas.undoDepth();
    const QColor before = canvas.items()[0].color;

    auto* well = part<QAbstractButton>("colorWell");
    ASSERT_TRUE(well);
    well->click();
    auto* chooser = preview.window()->findChild<QColorDialog*>();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    EXPECT_FALSE(chooser->isModal());
    EXPECT_FALSE(chooser->frameGeometry().intersects(preview.window()->frameGeometry()))
        << "over the canvas: " << testing::PrintToString(QRectF(chooser->frameGeometry())) << " "
        << testing::PrintToString(QRectF(preview.window()->frameGeometry()));
    chooser->setCurrentColor(QColor(0, 0, 255));
    EXPECT_EQ(canvas.items()[0].color, QColor(0, 0, 255)) << "the mark changes while the chooser is open";
    chooser->setCurrentColor(QColor(250, 200, 0));
    EXPECT_EQ(canvas.items()[0].color, QColor(250, 200, 0));
    EXPECT_EQ(canvas.undoDepth(), depth + 1) << "a series of colours is one undo step";
    chooser->reject();
    ASSERT_TRUE(XTools::waitUntil([&] { return !preview.window()->findChild<QColorDialog*>(); }));
    EXPECT_EQ(canvas.items()[0].color, before) << "cancelling goes back to the colour it opened with";
    EXPECT_EQ(canvas.undoDepth(), depth) << "and leaves no undo step behind";
    // The first Ctrl+Z then takes back the mark itself, as it would without the chooser.
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.window()->isActiveWindow(); }));
    ASSERT_TRUE(keys(u"ctrl+z"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return canvas.items().isEmpty(); }))
        << "the first Ctrl+Z after the cancel did not take the mark away";
    ASSERT_TRUE(keys(u"r"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return tools->selected() == Tool::rect; }))
        << "the window did not get the keyboard back after the chooser";

    // The save dialog, cancelled: the next letter reaches the window too.
    ASSERT_TRUE(keys(u"ctrl+s"_s));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(XTools::waitUntil([&] {
        dialog = preview.window()->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(XTools::waitUntil([&] { return !dialog->isVisible(); }));
    // As a person would, the next letter comes once the window is the active one again.
    EXPECT_TRUE(XTools::waitUntil([&] { return preview.window()->isActiveWindow(); }))
        << "the window is not active again after the save dialog";
    ASSERT_TRUE(keys(u"o"_s));
    EXPECT_TRUE(XTools::waitUntil([&] { return tools->selected() == Tool::ellipse; }))
        << "the window did not get the keyboard back after the save dialog";
}

// «О Quobix» chosen while the mark-up window stays on top: the about window opens above it.
TEST_F(PreviewDesktop, OurWindowsOpenAboveTheMarkupWindow)
{
    AppParts parts;
    auto owned = std::make_unique<PreviewWindow>();
    PreviewWindow& markup = *owned;
    parts.preview = std::move(owned);
    AppDelegate delegate(std::move(parts));
    markup.show(shotOf({500, 400}));
    ASSERT_TRUE(markup.window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(markup.window()));
    ASSERT_TRUE(markup.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    bool above = false;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QMessageBox* about = nullptr;
        seen = XTools::waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    about = box;
            }
            return about && XTools::windowState(about->winId()).viewable;
        });
        if (about) {
            // The window manager restacks as it maps; give it the moment it needs.
            above = XTools::waitUntil([&] { return WindowStack::isAbove(about, markup.window()); }, 3000);
            about->accept();
        }
    });
    delegate.showAbout();
    EXPECT_TRUE(seen) << "the about window never showed";
    EXPECT_TRUE(above) << "the about window opened behind the mark-up window";
    markup.window()->close();
}

// A text mark stays where it was typed when it is finished: the ink of the field and of the
// mark cover the same pixels.
TEST_F(PreviewDesktop, TextStaysInPlaceWhenFinished)
{
    open(shotOf({400, 300}));
    preview.editor()->setTool(Tool::text);
    const QPoint at = preview.editor()->rect().center() - QPoint(80, 20);
    drag(at, at);
    ASSERT_TRUE(
        XTools::waitUntil([&] { return preview.editor()->textField() && preview.editor()->textField()->hasFocus(); }));
    preview.editor()->textField()->setText(u"Проба"_s);
    const QColor ink = preview.editor()->canvas().color;
    // The ink's box: pixels close to the mark's colour.
    const auto inkBox = [&] {
        const QImage view = preview.editor()->grab().toImage();
        QRect box;
        for (int y = 0; y < view.height(); ++y) {
            for (int x = 0; x < view.width(); ++x) {
                const QColor c = view.pixelColor(x, y);
                if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue())
                    < 60)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    };
    const QRect typed = inkBox();
    ASSERT_FALSE(typed.isEmpty());
    preview.editor()->commitText();
    ASSERT_EQ(preview.editor()->canvas().items().size(), 1);
    const QRect finished = inkBox();
    ASSERT_FALSE(finished.isEmpty());
    const std::string moved
        = testing::PrintToString(QRectF(typed)) + " became " + testing::PrintToString(QRectF(finished));
    EXPECT_LE(std::abs(finished.left() - typed.left()), 1) << moved;
    EXPECT_LE(std::abs(finished.top() - typed.top()), 1) << moved;
}

// The link: uploaded with the link put on the clipboard; signed out, the sign-in comes first
// and the upload follows by itself; a 401 asks to sign in again; other failures are shown as
// plain text; an upload still ends on the clipboard after the window has closed.
TEST_F(PreviewDesktop, LinkUploadsAfterSigningInWhenNeeded)
{
    ServiceStandIn service;
    Cloud cloud;
    Cloud::setShared(&cloud);
    const auto unset = qScopeGuard([] {
        Cloud::setShared(nullptr);
        Keychain::set(std::nullopt);
    });
    prefs.set(PrefKey::server, service.base());
    Keychain::set(u"tok"_s);
    int askedToSignIn = 0;
    std::function<void()> retry;
    preview.signIn = [&](std::function<void()> then) {
        ++askedToSignIn;
        retry = std::move(then);
    };
    service.script("POST", "/api/shots", {ServiceStandIn::Answer::json(200, R"({"url":"https://q.example/s/A1"})")});

    open(shotOf({300, 200}));
    drawArrow();
    ASSERT_TRUE(keys(u"ctrl+l"_s));
    ASSERT_TRUE(XTools::waitUntil([&] { return askedToSignIn == 1; })) << "no account stored: the sign-in comes first";
    EXPECT_TRUE(service.requests().isEmpty());
    prefs.set(PrefKey::email, "a@b.ru");
    retry();
    EXPECT_FALSE(part<QPushButton>("link")->isEnabled());
    EXPECT_EQ(preview.statusText(), u"Загружаю…"_s);
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.statusText() == u"Ссылка в буфере"_s; }));
    EXPECT_EQ(QApplication::clipboard()->text(), u"https://q.example/s/A1"_s);
    EXPECT_TRUE(part<QPushButton>("link")->isEnabled());
    ASSERT_EQ(service.requests("POST", "/api/shots").size(), 1);
    EXPECT_EQ(service.requests("POST", "/api/shots")[0].header("authorization"), "Bearer tok");
    EXPECT_NE(QImage::fromData(service.requests("POST", "/api/shots")[0].body), shotOf({300, 200}).image)
        << "the marked picture went up";

    // A service failure: its text as plain text; the window stays.
    service.script("POST", "/api/shots", {ServiceStandIn::Answer::json(500, R"({"error":"<b>broken</b>"})")});
    ASSERT_TRUE(keys(u"ctrl+u"_s));
    ASSERT_TRUE(XTools::waitUntil(
        [&] { return service.requests("POST", "/api/shots").size() == 2 && preview.statusText() != u"Загружаю…"_s; }));
    EXPECT_NE(preview.statusText(), u"Ссылка в буфере"_s);
    EXPECT_EQ(part<QLabel>("status")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(part<QPushButton>("link")->isEnabled());

    // 401: "Нужно войти заново", then the sign-in, then the same picture again.
    service.script("POST", "/api/shots",
        {ServiceStandIn::Answer::json(401, R"({"error":"unauthorized"})"),
            ServiceStandIn::Answer::json(200, R"({"url":"https://q.example/s/B2"})")});
    part<QPushButton>("link")->click();
    ASSERT_TRUE(XTools::waitUntil([&] { return askedToSignIn == 2; }));
    EXPECT_EQ(preview.statusText(), u"Нужно войти заново"_s);
    prefs.set(PrefKey::email, "a@b.ru");
    Keychain::set(u"tok2"_s);
    retry();
    ASSERT_TRUE(XTools::waitUntil([&] { return preview.statusText() == u"Ссылка в буфере"_s; }));
    EXPECT_EQ(QApplication::clipboard()->text(), u"https://q.example/s/B2"_s);
    const auto sent = service.requests("POST", "/api/shots");
    EXPECT_EQ(sent.last().body, sent[sent.size() - 2].body) << "the same picture again";

    // Closing does not stop an upload.
    service.script(
        "POST", "/api/shots", {ServiceStandIn::Answer::json(200, R"({"url":"https://q.example/s/C3"})").after(400)});
    part<QPushButton>("link")->click();
    ASSERT_TRUE(keys(u"ctrl+w"_s));
    ASSERT_TRUE(XTools::waitUntil([&] { return !preview.window(); }));
    EXPECT_TRUE(XTools::waitUntil([&] { return QApplication::clipboard()->text() == u"https://q.example/s/C3"_s; }));
}

} // namespace
