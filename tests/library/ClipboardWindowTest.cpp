// The clipboard strip's controller with its panel built off screen: what the row shows, the
// selection, the keys, the menus and clearing.
#include "ClipboardWindowTestKit.h"

#include "support/AlertAnswers.h"
#include "support/ToastText.h"

#include "platform/Folders.h"
#include "support/FileTools.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QSignalSpy>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

TEST_F(ClipboardWindowTest, RowShowsPinnedFirstNumbersTheFirstNineAndExplainsAnEmptyRow)
{
    window->prepare();
    EXPECT_EQ(emptyText(), u"Скопируйте что-нибудь — оно появится здесь"_s);

    QList<ClipItem> items = texts(12);
    items[10].pinned = true;
    add(items);
    window->populate(std::nullopt, std::nullopt);
    ASSERT_EQ(window->cells().size(), 12);
    EXPECT_EQ(shown().first(), u"запись 11"_s);
    EXPECT_EQ(shown().at(1), u"запись 1"_s);
    EXPECT_EQ(window->cells().at(8)->number(), 9);
    EXPECT_EQ(window->cells().at(8)->badgeText(), u"Ctrl+9"_s);
    EXPECT_EQ(window->cells().at(9)->number(), std::nullopt);
    // Side by side, 16 apart after a 20-point inset, never squeezed over each other.
    for (int i : {0, 1, 11})
        EXPECT_EQ(window->cells().at(i)->geometry().topLeft(), QPoint(20 + i * (216 + 16), 4)) << i;
    EXPECT_EQ(window->selected(), 0);
    EXPECT_EQ(emptyText(), QString());

    // Searching and the chips narrow the row; with nothing left the row says why.
    QLineEdit* field = window->panel()->field();
    field->setText(u"  запись 1"_s);
    Q_EMIT field->textEdited(field->text());
    EXPECT_EQ(shown(), (QStringList {u"запись 11"_s, u"запись 1"_s, u"запись 10"_s, u"запись 12"_s}));
    field->setText(u"нет такого"_s);
    Q_EMIT field->textEdited(field->text());
    EXPECT_EQ(emptyText(), u"Ничего не нашлось"_s);
    field->clear();
    Q_EMIT field->textEdited(field->text());
    Chip* images = window->panel()->chips().at(3);
    images->onClick();
    EXPECT_TRUE(images->showsOn());
    EXPECT_FALSE(window->panel()->chips().at(0)->showsOn());
    EXPECT_EQ(emptyText(), u"Ничего не нашлось"_s);

    // The chip chosen stays chosen in the next panel; the history switch changes the text at once.
    window->close();
    window->prepare();
    EXPECT_EQ(window->filter(), ClipVisible::Filter::image);
    std::unique_ptr<QMenu> more = window->moreMenu();
    EXPECT_EQ(titles(*more),
        (QStringList {u"Запоминать скопированное"_s, u"Настройки буфера обмена…"_s, u"—"_s, u"Стереть историю…"_s}));
    ASSERT_TRUE(more->actions().first()->isChecked());
    more->actions().first()->trigger();
    EXPECT_FALSE(PrefStore::shared().boolValue(PrefKey::clipHistory));
    EXPECT_EQ(emptyText(), u"Quobix сейчас не запоминает скопированное. Включите это в Настройках → «Буфер обмена»."_s);
}

TEST_F(ClipboardWindowTest, SelectionFollowsDeletesAndChanges)
{
    add(texts(5));
    window->prepare();
    window->select(2);
    // Delete removes the selected record; the same place now holds the next one.
    EXPECT_TRUE(key(117, Qt::NoModifier));
    EXPECT_EQ(shown(), (QStringList {u"запись 1"_s, u"запись 2"_s, u"запись 4"_s, u"запись 5"_s}));
    EXPECT_EQ(window->selected(), 2);
    settle();
    EXPECT_EQ(window->selected(), 2) << "the store's change notice keeps it";
    EXPECT_EQ(store->items().size(), 4);

    // Deleting the last card selects the new last one.
    EXPECT_TRUE(key(119, Qt::NoModifier));     // End
    EXPECT_TRUE(key(51, Qt::ControlModifier)); // Ctrl+Backspace
    EXPECT_EQ(window->selected(), 2);
    EXPECT_EQ(window->cells().at(2)->item().text, u"запись 4"_s);

    // A record copied meanwhile moves the row; the selected record stays selected.
    store->insert(textItem(u"новая"_s, QDateTime::currentDateTimeUtc()), {});
    settle();
    ASSERT_EQ(shown().first(), u"новая"_s);
    EXPECT_EQ(window->cells().at(window->selected())->item().text, u"запись 4"_s);

    // While the search holds text, Delete edits it and the records stay.
    window->panel()->field()->setText(u"запись"_s);
    EXPECT_FALSE(key(117, Qt::NoModifier));
    EXPECT_FALSE(key(51, Qt::ControlModifier));
    EXPECT_EQ(store->items().size(), 4);
}

TEST_F(ClipboardWindowTest, KeysThatDoNothingAreSwallowedAndEscapeEmptiesBeforeClosing)
{
    add(texts(2));
    window->prepare();
    EXPECT_TRUE(key(20, Qt::ControlModifier)) << "Ctrl+3 with two cards";
    EXPECT_TRUE(key(36, Qt::ControlModifier)) << "Ctrl+Return";
    settle();
    EXPECT_TRUE(log.isEmpty());
    ASSERT_NE(window->panel(), nullptr);
    EXPECT_FALSE(key(123, Qt::ShiftModifier)) << "Shift+Left belongs to the field";
    EXPECT_TRUE(key(124, Qt::NoModifier));
    EXPECT_EQ(window->selected(), 1);

    // Ctrl+P pins the selected record, which then leads the row and stays selected.
    EXPECT_TRUE(key(35, Qt::ControlModifier, u"з"_s));
    settle();
    EXPECT_TRUE(store->items().at(1).pinned);
    EXPECT_EQ(shown().first(), u"запись 2"_s);
    EXPECT_EQ(window->selected(), 0);

    window->panel()->field()->setText(u"  "_s);
    EXPECT_TRUE(key(53, Qt::NoModifier));
    ASSERT_NE(window->panel(), nullptr);
    EXPECT_EQ(window->panel()->field()->text(), QString());
    EXPECT_TRUE(key(53, Qt::NoModifier));
    EXPECT_EQ(window->panel(), nullptr);
}

TEST_F(ClipboardWindowTest, MenusOfferWhatEachKindCanDo)
{
    ClipItem link = textItem(u"https://quobix.ru/x"_s, QDateTime::currentDateTimeUtc());
    link.kind = ClipItem::Kind::link;
    ClipItem notWeb = link;
    notWeb.text = u"file:///etc/passwd"_s;
    ClipItem image;
    image.id = ClipItem::newId();
    image.kind = ClipItem::Kind::image;
    ClipItem files;
    files.id = ClipItem::newId();
    files.kind = ClipItem::Kind::file;
    files.files = QStringList {u"/a/one.txt"_s, u"/a/two.txt"_s};
    ClipItem pinned = textItem(u"закреплено"_s, QDateTime::currentDateTimeUtc(), true);

    const QString paste = u"Вставить"_s, plain = u"Вставить без форматирования"_s, copy = u"Скопировать"_s;
    const QString pin = u"Закрепить"_s, browser = u"Открыть в браузере"_s, show = u"Показать в файловом менеджере"_s;
    const QString remove = u"Удалить"_s, line = u"—"_s;
    const std::pair<ClipItem, QStringList> cases[] = {
        {textItem(u"т"_s, {}), {paste, plain, copy, pin, line, remove}},
        {pinned, {paste, plain, copy, u"Открепить"_s, line, remove}},
        {link, {paste, copy, pin, browser, line, remove}},
        {notWeb, {paste, copy, pin, line, remove}},
        {image, {paste, copy, pin, show, line, remove}},
        {files, {paste, plain, copy, pin, show, line, remove}},
    };
    for (const auto& [item, expected] : cases) {
        std::unique_ptr<QMenu> menu = window->menu(item);
        EXPECT_EQ(titles(*menu), expected) << item.text.toStdString();
    }

    // The key labels name Linux keys, the plain one as chosen.
    PrefStore::shared().set(QLatin1String(PrefKey::clipPlainMod), 1);
    std::unique_ptr<QMenu> textMenu = window->menu(textItem(u"т"_s, {}));
    EXPECT_EQ(entry(*textMenu, plain)->text().section(u'\t', 1), u"Alt+Enter"_s);

    window->prepare();
    entry(*window->menu(link), browser)->trigger();
    EXPECT_EQ(window->panel(), nullptr);
    window->prepare();
    entry(*window->menu(files), show)->trigger();
    EXPECT_EQ(log, (QStringList {u"open https://quobix.ru/x"_s, u"reveal /a/one.txt,/a/two.txt"_s}));

    // An entry that outlives its strip does nothing; one of a live strip runs once.
    add({textItem(u"остаётся"_s, QDateTime::currentDateTimeUtc())});
    const ClipItem kept = store->items().first();
    auto gone = std::make_unique<ClipboardWindow>();
    std::unique_ptr<QMenu> orphan = gone->menu(kept);
    gone.reset();
    entry(*orphan, remove)->trigger();
    EXPECT_EQ(store->items().size(), 1);
    entry(*window->menu(kept), remove)->trigger();
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(ClipboardWindowTest, ClearingAsksAndKeepsPinnedRecordsAndTheirThumbnails)
{
    QList<ClipItem> items = texts(3);
    items[1].pinned = true;
    add(items);
    for (const ClipItem& item : items)
        ClipboardWindow::thumbs().insert(item.id, QImage(4, 4, QImage::Format_RGB32));

    {
        AlertAnswers answers;
        answers.answers << u"Отмена"_s;
        ClipboardWindow::askClear();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown.first(),
            u"Стереть историю буфера обмена? | Всё скопированное удалится из Quobix. Закреплённое останется. | Стереть,Отмена"_s);
    }
    EXPECT_EQ(store->items().size(), 3);

    window->prepare();
    AlertAnswers answers;
    answers.answers << u"Стереть"_s;
    std::unique_ptr<QMenu> more = window->moreMenu();
    entry(*more, u"Стереть историю…"_s)->trigger();
    EXPECT_EQ(window->panel(), nullptr) << "closed before asking";
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(store->items().first().id, items[1].id);
    EXPECT_EQ(ClipboardWindow::thumbs().keys(), QList<QString> {items[1].id});
    EXPECT_EQ(shownToastText(), u"История буфера обмена стёрта"_s);
}

TEST_F(ClipboardWindowTest, ThumbnailsAreDecodedOnceAndCappedAt440)
{
    ClipItem image;
    image.id = ClipItem::newId();
    image.date = QDateTime::currentDateTimeUtc();
    image.kind = ClipItem::Kind::image;
    image.sig = u"i:big"_s;
    ClipFiles::ensureFolder(ClipFiles::folder());
    QImage big(1600, 800, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    ASSERT_TRUE(big.save(ClipStore::file(image.id, u"png"_s)));
    ClipItem missing = image;
    missing.id = ClipItem::newId();
    missing.sig = u"i:missing"_s;
    add({image, missing});

    window->prepare();
    ASSERT_TRUE(waitForEvents([&] { return !window->cells().first()->picture().isNull(); }, 5000));
    EXPECT_EQ(window->cells().first()->picture().size(), QSize(440, 220));
    settle(200);
    EXPECT_EQ(ClipboardWindow::thumbs().keys(), QList<QString> {image.id}) << "a failed decode is not cached";

    // The next panel takes the cached thumbnail at once.
    window->close();
    window->prepare();
    EXPECT_FALSE(window->cells().first()->picture().isNull());
}

TEST_F(ClipboardWindowTest, TextLengthsAreCountedOnceOffTheMainThreadAndKept)
{
    // A long text keeps its whole body in its side file; the card counts that, not the index's
    // first 20,000 characters.
    ClipItem longText = textItem(QString(20000, u'я'), QDateTime::currentDateTimeUtc());
    longText.isLong = true;
    const QByteArray whole = QString(25003, u'я').toUtf8();
    const ClipItem shortText = textItem(u"ёлки 🎄"_s, QDateTime::currentDateTimeUtc().addSecs(-1));
    store->insert(longText, {{u"txt"_s, whole}});
    store->insert(shortText, {}, 6);
    store->flush();

    window->prepare();
    ASSERT_EQ(window->cells().size(), 2);
    EXPECT_EQ(window->cells().at(0)->sizeText(), u"6 символов"_s) << "counted at capture";
    ASSERT_TRUE(waitForEvents([&] { return !window->cells().at(1)->sizeText().isEmpty(); }, 5000));
    EXPECT_EQ(window->cells().at(1)->sizeText(), u"25003 символа"_s);

    // Kept: the next panel shows the count at once, without counting again.
    QSignalSpy counted(store, &ClipStore::charactersCounted);
    window->close();
    window->prepare();
    EXPECT_EQ(window->cells().at(1)->sizeText(), u"25003 символа"_s);
    settle(200);
    EXPECT_EQ(counted.size(), 0);
}

TEST_F(ClipboardWindowTest, SourceProgramShowsItsEntrysIconNamedByItsTooltip)
{
    // An entry whose Icon= is a picture file, and one whose Icon= names nothing installed.
    const QString folder = Folders::applicationSupport() + u"/applications/"_s;
    const QString picture = Folders::applicationSupport() + u"/notes-icon.png"_s;
    QImage green(48, 48, QImage::Format_ARGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(picture));
    ASSERT_TRUE(writeFile(folder + u"org.example.Notes.desktop"_s,
        "[Desktop Entry]\nType=Application\nName=Notes\nName[ru]=Заметки\nExec=notes\nIcon=" + picture.toUtf8()
            + "\n"));
    ASSERT_TRUE(writeFile(folder + u"org.example.Blank.desktop"_s,
        "[Desktop Entry]\nType=Application\nName=Blank\nExec=blank\nIcon=quobix-no-such-icon\n"));
    QList<ClipItem> items = texts(3);
    items[0].app = u"org.example.Notes"_s;
    items[0].appName = u"Заметки"_s;
    items[1].app = u"org.example.Blank"_s;
    items[2].app = u"org.example.Absent"_s;
    add(items);
    window->prepare();
    ASSERT_EQ(window->cells().size(), 3);

    ClipCell* notes = window->cells().at(0);
    ASSERT_FALSE(notes->appIcon().isNull());
    EXPECT_EQ(notes->appIcon().pixmap(24, 24).toImage().pixelColor(12, 12), QColor(Qt::green));
    EXPECT_TRUE(window->cells().at(1)->appIcon().isNull());
    EXPECT_TRUE(window->cells().at(2)->appIcon().isNull());

    // The program's name over the icon, and nothing of it elsewhere on the card.
    window->panel()->show();
    const auto tipAt = [&](QPoint at) {
        QToolTip::hideText();
        waitForEvents([] { return !QToolTip::isVisible(); }, 2000);
        QHelpEvent help(QEvent::ToolTip, at, notes->mapToGlobal(at));
        QApplication::sendEvent(notes, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(QPoint(194, 17)), u"Заметки"_s);
    EXPECT_EQ(tipAt(QPoint(100, 100)), QString());
    QToolTip::hideText();
}

TEST_F(ClipboardWindowTest, OnScreenTheFirstScreenfulComesAtOnceAndTheRestRightAfter)
{
    const QList<ClipItem> items = texts(60);
    add(items);
    window->prepare();
    EXPECT_EQ(window->cells().size(), 60) << "off screen every card is made at once";

    // On screen (kept off the real one here, so no paint comes: the rest still follows).
    ClipPanel* panel = window->panel();
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->resize(1200, ClipPanel::height);
    panel->show();
    window->populate(std::nullopt, std::nullopt);
    const qsizetype first = window->cells().size();
    EXPECT_GE(first, 1200 / (216 + 16));
    EXPECT_LT(first, 12);
    EXPECT_EQ(window->cardsWaiting(), 60 - first);
    EXPECT_EQ(window->selected(), 0);
    ASSERT_TRUE(waitForEvents([&] { return window->cardsWaiting() == 0; }, 3000));
    QStringList texts;
    for (const ClipItem& item : items)
        texts << item.text;
    EXPECT_EQ(shown(), texts);
    EXPECT_EQ(window->cells().at(59)->geometry().left(), 20 + 59 * (216 + 16));

    // A card to select far along the row is made at once, and so is every card before a key.
    window->populate(std::nullopt, 40);
    EXPECT_GE(window->cells().size(), 41);
    EXPECT_EQ(window->selected(), 40);
    window->populate(std::nullopt, std::nullopt);
    ASSERT_GT(window->cardsWaiting(), 0);
    EXPECT_TRUE(key(119, Qt::NoModifier)); // End
    EXPECT_EQ(window->cells().size(), 60);
    EXPECT_EQ(window->selected(), 59);
}
