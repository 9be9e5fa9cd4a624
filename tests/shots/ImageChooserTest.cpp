/*
 * Drives the image chooser through its real Qt file dialog and checks what it returns for a
 * cancelled, a good and an undecodable choice. The chooser functions return only after the dialog
 * closes, so a test first arms a timer with an answer and then makes the call; the answer runs
 * inside the dialog's event loop. Each armed answer serves one dialog, and a second call needs a
 * new one. The point size of images is tested apart, without a dialog.
 */
#include "shots/ImageChooser.h"

#include "platform/Folders.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the chooser's dialog as soon as it is open.
void whenChooserOpens(const std::function<void(QFileDialog*)>& answer)
{
    // On the heap because this function returns before the dialog exists. The answer is copied
    // into the handler, but variables it captured by reference must live until the chooser has
    // returned.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            // The name keeps other file dialogs from being answered, and the visibility check
            // waits until the chooser is really on screen.
            if (dialog && dialog->objectName() == QStringLiteral("ImageChooser") && dialog->isVisible()) {
                // Must come before the answer, which may process events itself while it waits; a
                // running timer would then answer the same dialog again.
                poll->stop();
                // Deleting the timer at once would destroy this handler, with its copy of the
                // answer, while it is still running.
                poll->deleteLater();
                answer(dialog);
                return;
            }
        }
    });
    poll->start();
}

// Chooses `path` and presses Open, as a user typing the name would.
void pick(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    // An inner widget of Qt's own dialog, found by its object name; a native platform dialog has
    // no such child.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    // QFileDialog makes accept() protected, while in QDialog it is public. The call is virtual, so
    // the file dialog's own checks still run.
    static_cast<QDialog*>(dialog)->accept();
}

class ImageChooserTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(QColor(0, 128, 255));
        ASSERT_TRUE(image.save(m_dir.filePath(QStringLiteral("blue.png"))));
        // The name passes the *.png filter, so only decoding can turn this file down. Its text
        // reaches the disk when the QFile is destroyed at the end of SetUp.
        QFile fake(m_dir.filePath(QStringLiteral("broken.png")));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write("not an image at all");
    }

    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(ImageChooserTest, CancelGivesNothing)
{
    whenChooserOpens([](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(dialog->nameFilters().join(QLatin1Char(' ')).contains(QStringLiteral("*.png")));
        dialog->reject();
    });
    EXPECT_FALSE(chooseImageURL().has_value());
    // The same cancel for the function that also decodes: it too must give an empty optional.
    whenChooserOpens([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(chooseImageFile().has_value());
}

// The chooser opens where pictures are, says what it lists, and dates files in Russian.
TEST_F(ImageChooserTest, OpensInPicturesWithANamedFilterAndRussianDates)
{
    // This is the folder the application itself uses, not the temporary one, so it may hold other
    // files and the test removes its own at the end.
    const QString pictures = Folders::pictures();
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString dated = pictures + QStringLiteral("/dated.png");
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(dated));
    const QDateTime modified(QDate(2024, 3, 5), QTime(14, 7));
    {
        // ReadWrite keeps the image's bytes, where WriteOnly would empty the file. The block
        // closes the file before the dialog lists it.
        QFile touch(dated);
        ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touch.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // Copied out of the dialog, which is gone by the time the checks after the call run.
    QString directory;
    QStringList filters;
    QString dateText;
    whenChooserOpens([&](QFileDialog* dialog) {
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        // The detail view of Qt's dialog. If it is missing, the date text stays empty and the
        // comparison at the end fails.
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (list) {
            QAbstractItemModel* model = list->model();
            // The folder is read in the background.
            XTools::waitUntil([&] {
                // Asked anew on each try, as the model is still changing while the folder is read.
                const QModelIndex root = list->rootIndex();
                for (int row = 0; row < model->rowCount(root); ++row) {
                    if (model->index(row, 0, root).data().toString() == QStringLiteral("dated.png")) {
                        // Column 3 is the modification date; 0 is the name, 1 the size and 2 the
                        // type.
                        dateText = model->index(row, 3, root).data().toString();
                        return true;
                    }
                }
                return false;
            });
        }
        if (list) {
            // Size, type and date are never cut short, once the header has fitted the rows the
            // background reading brought (it does so on its next layout pass).
            const auto fits = [list] {
                const QModelIndex root = list->rootIndex();
                for (int row = 0; row < list->model()->rowCount(root); ++row) {
                    for (int column = 1; column <= 3; ++column) {
                        const QString text = list->model()->index(row, column, root).data().toString();
                        // A section exactly as wide as its text counts as too narrow, as nothing
                        // would be left for the cell's margins.
                        if (list->header()->sectionSize(column) <= list->fontMetrics().horizontalAdvance(text))
                            return false;
                    }
                }
                return true;
            };
            // The result is not used: after a timeout the loop below repeats the comparison and
            // names the text that did not fit.
            XTools::waitUntil(fits, 3000);
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                for (int column = 1; column <= 3; ++column) {
                    const QString text = list->model()->index(row, column, root).data().toString();
                    EXPECT_GT(list->header()->sectionSize(column), list->fontMetrics().horizontalAdvance(text))
                        << text.toStdString();
                }
            }
        }
        dialog->reject();
    });
    EXPECT_FALSE(chooseImageURL().has_value());
    EXPECT_EQ(directory, QDir(pictures).absolutePath());
    // Fatal, because first() must not be called on an empty list.
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters.first().startsWith(QStringLiteral("Изображения (*."))) << filters.first().toStdString();
    EXPECT_TRUE(filters.first().contains(QStringLiteral("*.png")));
    // The expected text is built with an explicit Russian locale, so the test doesn't depend on
    // the language of the machine.
    EXPECT_EQ(dateText, QLocale(QLocale::Russian, QLocale::Russia).toString(modified, QLocale::ShortFormat));
    QFile::remove(dated);
}

TEST_F(ImageChooserTest, ChosenFileIsReturnedAndDecoded)
{
    const QString blue = file(QStringLiteral("blue.png"));
    whenChooserOpens([blue](QFileDialog* dialog) { pick(dialog, blue); });
    const auto url = chooseImageURL();
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toLocalFile(), blue);

    whenChooserOpens([blue](QFileDialog* dialog) { pick(dialog, blue); });
    const auto image = chooseImageFile();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(30, 20));
    // PNG is lossless, so the colour painted in SetUp must come back exactly.
    EXPECT_EQ(image->pixelColor(5, 5), QColor(0, 128, 255));
}

TEST_F(ImageChooserTest, FileThatIsNotAnImageGivesNothing)
{
    const QString broken = file(QStringLiteral("broken.png"));
    // The dialog accepts the file because it exists; the decoding fails afterwards, and the caller
    // gets the same empty result as for a cancel.
    whenChooserOpens([broken](QFileDialog* dialog) { pick(dialog, broken); });
    EXPECT_FALSE(chooseImageFile().has_value());
}

TEST(ImagePointSize, ResolutionStampedInTheFileDecides)
{
    QImage image(288, 144, QImage::Format_RGB32);
    image.fill(Qt::white);
    const struct {
        const char* name;
        // Whole dots per metre, as QImage stores them: 72 dpi is 2834.6 and becomes 2835, so 288
        // pixels give about 287.96 points, not 288.
        int dotsPerMetre; // 0: as read from a file without a resolution
        QSizeF points;
    } cases[] = {
        {"72 dpi", 2835, {288.0 * 72 / (2835 * 0.0254), 144.0 * 72 / (2835 * 0.0254)}},
        {"144 dpi (a Retina shot)", 5669, {288.0 * 72 / (5669 * 0.0254), 144.0 * 72 / (5669 * 0.0254)}},
        {"no resolution", 0, {288, 144}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // QImage copies on write, so stamping this one leaves the shared image unstamped for the
        // next row.
        QImage stamped = image;
        if (c.dotsPerMetre > 0) {
            stamped.setDotsPerMeterX(c.dotsPerMetre);
            stamped.setDotsPerMeterY(c.dotsPerMetre);
        }
        const QSizeF size = imagePointSize(stamped);
        // So tight a tolerance works because the table computes its values from the same rounded
        // resolution.
        EXPECT_NEAR(size.width(), c.points.width(), 1e-9);
        EXPECT_NEAR(size.height(), c.points.height(), 1e-9);
    }
    // The 144-dpi shot shows at half its pixels.
    QImage retina = image;
    retina.setDotsPerMeterX(5669);
    retina.setDotsPerMeterY(5669);
    // Looser than above, since 5669 is also rounded: the width comes out at about 144.007 points.
    EXPECT_NEAR(imagePointSize(retina).width(), 144, 0.1);
}

} // namespace
