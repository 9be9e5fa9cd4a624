#include "shots/ImageChooser.h"

#include "platform/ActivationPolicy.h"

#include <QFileDialog>
#include <QImageReader>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

constexpr qreal kPointsPerInch = 72;
constexpr qreal kMetresPerInch = 0.0254;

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
    dialog.setNameFilter(imagePattern());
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
