#include "shots/ImageChooser.h"

#include "platform/ActivationPolicy.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QImageReader>
#include <QLocale>
#include <QSet>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

constexpr qreal kPointsPerInch = 72;
constexpr qreal kMetresPerInch = 0.0254;
// Wide enough for the four columns of the detail view with room for long names.
constexpr QSize kDialogSize(860, 520);
constexpr int kDateColumn = 3;

// The file list with its dates written the Russian way, whatever locale the system runs in:
// every other text of the dialog is Russian already.
class RussianDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kDateColumn) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid())
                    return QLocale(QLocale::Russian, QLocale::Russia).toString(modified, QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// "*.png *.jpg …" for every format Qt reads.
QString imagePattern()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format).toLower();
    patterns.removeDuplicates();
    std::sort(patterns.begin(), patterns.end());
    return patterns.join(QLatin1Char(' '));
}

} // namespace

std::optional<QUrl> chooseImageURL()
{
    QFileDialog dialog;
    dialog.setObjectName(QStringLiteral("ImageChooser"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Изображения (") + imagePattern() + QLatin1Char(')'));
    // Qt's own dialog, so that the list can show Russian dates.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new RussianDates(&dialog));
    const QString pictures = Folders::pictures();
    dialog.setDirectory(QDir(pictures).exists() ? pictures : QDir::homePath());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(kDialogSize);
    // Size, type and date as wide as their texts; the name takes the rest.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // Once the dialog shows, put it in front of whatever application is active.
    QTimer::singleShot(0, &dialog, [] { ActivationPolicy::activateIgnoringOthers(); });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.size() != 1 || !chosen.first().isLocalFile())
        return std::nullopt;
    return chosen.first();
}

std::optional<QImage> chooseImageFile()
{
    const auto url = chooseImageURL();
    if (!url)
        return std::nullopt;
    QImageReader reader(url->toLocalFile());
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QSizeF imagePointSize(const QImage& image)
{
    // Qt gives an image read without a stamped resolution the same resolution as a new one.
    const int unstamped = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
    const int dotsPerMetreX = image.dotsPerMeterX();
    const int dotsPerMetreY = image.dotsPerMeterY();
    if (dotsPerMetreX <= 0 || dotsPerMetreY <= 0 || (dotsPerMetreX == unstamped && dotsPerMetreY == unstamped))
        return QSizeF(image.size());
    return QSizeF(image.width() * kPointsPerInch / (dotsPerMetreX * kMetresPerInch),
        image.height() * kPointsPerInch / (dotsPerMetreY * kMetresPerInch));
}
