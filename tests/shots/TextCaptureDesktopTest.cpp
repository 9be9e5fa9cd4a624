// The two text commands on the real desktop, as a user takes them: text on a window, the text
// command, L and A typed over the frozen screens (the hint follows), a drag, and the text on
// the clipboard with its toast; a QR code whose link opens the links bar; an empty area; and
// text read from a photo chosen in the dialog, turned upright first.
#include "app/shell/AppDelegate.h"

#include "TextFixtures.h"
#include "app/prefs/PrefKeys.h"
#include "app/prefs/PrefStore.h"
#include "app/prefs/RecSettings.h"
#include "capture/AreaSelector.h"
#include "capture/FreezeFrame.h"
#include "capture/SelectionView.h"
#include "shots/LinkBar.h"
#include "shots/RecognizedCopy.h"
#include "shots/TextGrab.h"
#include "support/ToastText.h"
#include "support/XTools.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A picture shown at a fixed place.
class PictureWindow : public QWidget {
public:
    PictureWindow(const QImage& picture, QPoint at)
        : QWidget(nullptr, Qt::FramelessWindowHint)
        , picture(picture)
    {
        setGeometry(QRect(at, picture.size()));
        show();
        raise();
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture); }

private:
    QImage picture;
};

QString pillText(const AreaSelector& selector)
{
    for (SelectionView* view : selector.windows()) {
        if (view->hint())
            return view->hint()->text();
    }
    return QString();
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Chooses `path` in the image chooser as soon as it opens.
void chooseWhenAsked(const QString& path)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, path] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog && dialog->objectName() == u"ImageChooser"_s && dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                dialog->selectFile(path);
                if (auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s))
                    name->setText(path);
                static_cast<QDialog*>(dialog)->accept();
                return;
            }
        }
    });
    poll->start();
}

const QStringList kLines {u"Привет, мир 2026"_s, u"Quobix reads this line"_s};

} // namespace

class TextCaptureDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        RecSettings::registerDefaults();
        prefs.set(PrefKey::ocrLang, 0);
        prefs.set(PrefKey::ocrBreaks, true);
        prefs.set(PrefKey::ocrLinks, false);
        prefs.set(PrefKey::shotFreeze, false); // text capture freezes regardless
        prefs.remove(PrefKey::shotLastArea);
    }
    void TearDown() override { LinkBar::close(); }

    // Starts the text command and waits for the selection over the frozen screens.
    bool startSelection(AppDelegate& delegate)
    {
        delegate.captureText();
        return XTools::waitUntil([&] { return !delegate.areaSelector().windows().isEmpty(); }, 10000)
            && delegate.freezeFrame().isFrozen();
    }

    PrefStore& prefs = PrefStore::shared();
};

TEST_F(TextCaptureDesktop, SelectedTextLandsOnTheClipboardWithTheChosenSwitches)
{
    const QImage picture = TextFixtures::lines(kLines, 20);
    PictureWindow window(picture, {150, 150});
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel({152, 152}) == QColor(250, 250, 250); }));
    QGuiApplication::clipboard()->setText(u"abc"_s);
    ASSERT_TRUE(XTools::waitUntil([] { return clipboardText() == u"abc"_s; }));

    AppDelegate delegate;
    ASSERT_TRUE(startSelection(delegate));
    EXPECT_EQ(
        pillText(delegate.areaSelector()), u"L — переносы строк: сохранять      A — добавить к скопированному: нет"_s);
    ASSERT_TRUE(XTools::xdotool({"key", "l"}));
    ASSERT_TRUE(XTools::waitUntil([&] { return pillText(delegate.areaSelector()).contains(u"убрать"_s); }));
    ASSERT_TRUE(XTools::xdotool({"key", "a"}));
    ASSERT_TRUE(XTools::waitUntil([&] { return pillText(delegate.areaSelector()).endsWith(u"да"_s); }));
    EXPECT_TRUE(delegate.areaSelector().isBusy()) << "the keys only switched options";

    window.hide(); // the frozen picture still shows it
    QTest::qWait(100);
    ASSERT_TRUE(XTools::drag({155, 155}, QPoint(150, 150) + QPoint(picture.width(), picture.height()) - QPoint(5, 5)));
    const QString expected = u"abc\n"_s + kLines.join(u' ');
    ASSERT_TRUE(XTools::waitUntil([&] { return clipboardText().simplified() == expected.simplified(); }, 30000))
        << clipboardText().toStdString() << " / " << shownToastText().toStdString();
    EXPECT_TRUE(clipboardText().startsWith(u"abc\n"_s));
    EXPECT_EQ(shownToastText(), u"Текст добавлен к скопированному"_s);
    EXPECT_FALSE(delegate.freezeFrame().isFrozen());
    EXPECT_TRUE(prefs.boolValue(PrefKey::ocrBreaks)) << "the switch is never stored";
    EXPECT_FALSE(delegate.lastArea()) << "text capture stores no area";

    // The next capture starts afresh: line breaks from the preference, no appending.
    window.show();
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel({152, 152}) == QColor(250, 250, 250); }));
    ASSERT_TRUE(startSelection(delegate));
    EXPECT_EQ(
        pillText(delegate.areaSelector()), u"L — переносы строк: сохранять      A — добавить к скопированному: нет"_s);
    ASSERT_TRUE(XTools::drag({155, 155}, QPoint(150, 150) + QPoint(picture.width(), picture.height()) - QPoint(5, 5)));
    ASSERT_TRUE(XTools::waitUntil(
        [&] { return clipboardText().contains(u'\n') && !clipboardText().contains(u"abc"_s); }, 30000))
        << clipboardText().toStdString();
    QStringList lines = clipboardText().split(u'\n');
    for (QString& line : lines)
        line = line.simplified();
    EXPECT_EQ(lines, kLines);
    EXPECT_EQ(shownToastText(), u"Текст скопирован"_s);
}

// A QR code's link opens the links bar even with "ocr.links" off; the payload is what is
// copied, and "Копировать" puts the link itself there while the bar stays.
TEST_F(TextCaptureDesktop, ACodesLinkOpensTheLinksBar)
{
    const QString link = u"https://quobix.ru/s/42"_s;
    const QImage qr = TextFixtures::code(TextFixtures::Code::Qr, link, 180, 180);
    PictureWindow window(qr, {200, 200});
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel({202, 202}) == QColor(Qt::white); }));

    AppDelegate delegate;
    ASSERT_TRUE(startSelection(delegate));
    ASSERT_TRUE(XTools::drag({195, 195}, QPoint(200, 200) + QPoint(qr.width(), qr.height()) + QPoint(5, 5)));
    ASSERT_TRUE(XTools::waitUntil([&] { return LinkBar::current() != nullptr; }, 30000));
    EXPECT_EQ(clipboardText(), link);
    QWidget* bar = LinkBar::current();
    ASSERT_TRUE(XTools::waitUntil([&] { return bar->isVisible(); }));

    QGuiApplication::clipboard()->setText(u"something else"_s);
    ASSERT_TRUE(XTools::waitUntil([] { return clipboardText() == u"something else"_s; }));
    QPushButton* copy = bar->findChild<QPushButton*>(u"LinkBarCopy"_s);
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(XTools::waitUntil([&] { return clipboardText() == link; }));
    EXPECT_EQ(shownToastText(), u"Ссылка скопирована"_s);
    EXPECT_EQ(LinkBar::current(), bar) << "the bar stays open";
}

// An empty area: the toast says so and the clipboard keeps what it held.
TEST_F(TextCaptureDesktop, AnEmptyAreaLeavesTheClipboardAlone)
{
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(QColor(235, 240, 245));
    PictureWindow window(blank, {300, 300});
    ASSERT_TRUE(XTools::waitUntil([&] { return XTools::screenPixel({350, 350}) == QColor(235, 240, 245); }));
    QGuiApplication::clipboard()->setText(u"keep me"_s);
    ASSERT_TRUE(XTools::waitUntil([] { return clipboardText() == u"keep me"_s; }));

    AppDelegate delegate;
    ASSERT_TRUE(startSelection(delegate));
    ASSERT_TRUE(XTools::drag({320, 320}, {560, 470}));
    ASSERT_TRUE(XTools::waitUntil([] { return shownToastText() == u"Текста здесь не нашлось"_s; }, 30000))
        << shownToastText().toStdString();
    EXPECT_EQ(clipboardText(), u"keep me"_s);

    // A second text or area command while the selection shows only brings it forward; Escape
    // over the frozen screens ends the capture and removes them.
    ASSERT_TRUE(startSelection(delegate));
    const auto shown = delegate.areaSelector().windows();
    delegate.captureText();
    delegate.selectArea(std::nullopt);
    QTest::qWait(300);
    EXPECT_EQ(delegate.areaSelector().windows(), shown);
    EXPECT_FALSE(delegate.isPreparingFreeze());
    ASSERT_TRUE(XTools::xdotool({"key", "Escape"}));
    ASSERT_TRUE(
        XTools::waitUntil([&] { return !delegate.areaSelector().isBusy() && !delegate.freezeFrame().isFrozen(); }));
}

// A photo taken sideways is turned upright before it is read; a file that is no picture gets
// its toast.
TEST_F(TextCaptureDesktop, TextFromAPhoto)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTransform quarter;
    quarter.rotate(-90);
    const QImage sideways = TextFixtures::lines(kLines, 24).transformed(quarter);
    const QString photo = dir.filePath(u"photo.jpg"_s);
    QImageWriter writer(photo);
    writer.setQuality(95);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(sideways));
    QGuiApplication::clipboard()->setText(u"abc"_s);

    AppDelegate delegate;
    chooseWhenAsked(photo);
    delegate.textFromPhoto();
    EXPECT_EQ(shownToastText(), u"Распознаю текст…"_s);
    ASSERT_TRUE(XTools::waitUntil([&] { return shownToastText() == u"Текст скопирован"_s; }, 30000))
        << shownToastText().toStdString();
    QStringList lines = clipboardText().split(u'\n');
    for (QString& line : lines)
        line = line.simplified();
    EXPECT_EQ(lines, kLines) << "never appended; line breaks from the preference";

    const QString broken = dir.filePath(u"broken.png"_s);
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    chooseWhenAsked(broken);
    delegate.textFromPhoto();
    EXPECT_EQ(shownToastText(), u"Не получилось открыть это фото"_s);
}

// A whole screen of text: the notice says the reading is under way, the text comes out right,
// and the reading ran on a worker, never on the main thread.
TEST_F(TextCaptureDesktop, AWholeScreenOfTextIsReadOffTheMainThreadWithANotice)
{
    QImage page(1920, 1080, QImage::Format_RGB32);
    page.fill(QColor(248, 248, 248));
    {
        QPainter painter(&page);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(QColor(25, 25, 25));
        const QStringList sentences {u"Снимок области сохраняется в папку и сразу копируется."_s,
            u"The quick brown fox jumps over the lazy dog near the river."_s,
            u"Запись экрана идёт со звуком системы и микрофона."_s, u"Build 2026 fixes the window picker."_s};
        for (int row = 0; row < 24; ++row) {
            for (int column = 0; column < 2; ++column)
                painter.drawText(QPoint(60 + column * 960, 60 + row * 40), sentences.at((row + column) % 4));
        }
    }
    AppDelegate delegate;
    QGuiApplication::clipboard()->setText(u"before"_s);
    RecognizedCopy::readAndCopy(page, true, false);
    EXPECT_TRUE(XTools::waitUntil([] { return shownToastText() == RecognizedCopy::busyText(); }, 5000))
        << "no notice while reading: " << shownToastText().toStdString();
    ASSERT_TRUE(XTools::waitUntil([] { return shownToastText() == u"Текст скопирован"_s; }, 100000))
        << shownToastText().toStdString();
    const QString text = clipboardText();
    for (const QString& phrase : {u"Снимок области сохраняется"_s, u"quick brown fox"_s, u"звуком системы"_s})
        EXPECT_TRUE(text.contains(phrase)) << phrase.toStdString() << " not in " << text.left(400).toStdString();
    EXPECT_GE(text.count(u"quick brown fox"_s), 10) << "lines were lost";
    EXPECT_NE(TextGrab::lastReader(), nullptr);
    EXPECT_NE(TextGrab::lastReader(), QThread::currentThread()) << "the reading ran on the main thread";
}
