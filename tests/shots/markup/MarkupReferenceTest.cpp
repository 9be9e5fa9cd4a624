// All thirteen tools drawn on one picture and held against a reference image that was looked
// at and kept. Set QUOBIX_WRITE_REFERENCE to a file name to write the current rendering there.
#include "shots/markup/AnnotationRenderer.h"
#include "shots/markup/MarkupTestKit.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QString kReference = QStringLiteral(QUOBIX_SOURCE_DIR "/tests/shots/data/markup-tools.png");

// A screenshot stand-in with detail for the mosaic and light and dark areas for the spotlight.
QImage picture()
{
    QImage image(720, 480, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 720, 480);
    sky.setColorAt(0, QColor(236, 242, 250));
    sky.setColorAt(1, QColor(200, 214, 232));
    painter.fillRect(image.rect(), sky);
    for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < 12; ++column) {
            const QColor cell = (row + column) % 2 ? QColor(40, 90, 160) : QColor(250, 200, 60);
            painter.fillRect(40 + column * 10, 40 + row * 10, 10, 10, cell);
        }
    }
    for (int line = 0; line < 6; ++line)
        painter.fillRect(420, 60 + line * 18, 240 - line * 25, 8, QColor(60, 60, 70));
    painter.end();
    return image;
}

QList<Annotation> everyTool()
{
    Annotation crop = mark(Tool::crop, {10, 10}, {700, 470});
    Annotation select = mark(Tool::select, {10, 10}, {700, 470});
    Annotation pixelate = mark(Tool::pixelate, {30, 300}, {170, 450});
    Annotation spotlight = mark(Tool::spotlight, {400, 320}, {690, 460});
    Annotation rect = mark(Tool::rect, {200, 330}, {350, 440}, QColor(255, 38, 38));
    Annotation filled = mark(Tool::filled, {200, 220}, {350, 300}, QColor(25, 77, 242));
    Annotation ellipse = mark(Tool::ellipse, {30, 160}, {170, 270}, QColor(51, 191, 77));
    Annotation line = mark(Tool::line, {400, 280}, {690, 200}, QColor(140, 64, 230));
    line.weight = 1.7;
    Annotation arrow = mark(Tool::arrow, {380, 120}, {560, 180}, QColor(255, 107, 87));
    Annotation open = mark(Tool::arrow, {380, 80}, {560, 140}, QColor(255, 148, 0));
    open.style = 1;
    Annotation both = mark(Tool::arrow, {380, 40}, {560, 100}, QColor(26, 191, 191));
    both.style = 2;
    Annotation text = mark(Tool::text, {200, 190}, {200, 190}, QColor(20, 20, 20));
    text.text = QStringLiteral("Привет, Quobix");
    Annotation counterDark = mark(Tool::counter, {620, 120}, {620, 120}, QColor(0, 0, 0));
    counterDark.text = QStringLiteral("1");
    Annotation counterYellow = mark(Tool::counter, {670, 60}, {670, 60}, QColor(255, 219, 26));
    counterYellow.text = QStringLiteral("2");
    Annotation pen = mark(Tool::pen, {}, {}, QColor(255, 102, 179));
    for (int i = 0; i <= 40; ++i)
        pen.points.append(QPointF(30 + i * 8, 60 + 40 * std::sin(i / 4.0)));
    pen.from = pen.points.first();
    pen.to = pen.points.last();
    Annotation marker = mark(Tool::marker, {}, {}, QColor(255, 219, 26));
    marker.points = {{415, 375}, {500, 376}, {560, 374}, {650, 375}};
    marker.from = marker.points.first();
    marker.to = marker.points.last();
    // Under the spotlight darkening: a mosaic is darkened, the marks after it are not.
    return {crop, select, pixelate, spotlight, rect, filled, ellipse, line, arrow, open, both, text, counterDark,
        counterYellow, pen, marker};
}

QImage rendering()
{
    QImage image = picture();
    const QImage source = image;
    ImageSpacePainter painter(image);
    AnnotationRenderer::draw(painter, everyTool(), QSizeF(image.size()), &source, std::nullopt,
        AnnotationRenderer::RenderStyle {true, true});
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

TEST(MarkupReference, EveryToolDrawsAsKept)
{
    const QImage drawn = rendering();
    if (const QByteArray target = qgetenv("QUOBIX_WRITE_REFERENCE"); !target.isEmpty()) {
        ASSERT_TRUE(drawn.save(QString::fromLocal8Bit(target)));
        GTEST_SKIP() << "reference written to " << target.constData();
    }
    const QImage kept = QImage(kReference).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(kept.isNull()) << "no reference at " << kReference.toStdString();
    ASSERT_EQ(kept.size(), drawn.size());
    // Glyph rasterisation and blur rounding may move a few edge pixels slightly; anything that
    // changes a shape, a colour or an order moves far more than this.
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (channelGap(drawn.pixelColor(x, y), kept.pixelColor(x, y)) > 40)
                ++differing;
        }
    }
    const int allowed = drawn.width() * drawn.height() / 500; // 0.2 %
    EXPECT_LE(differing, allowed) << "pixels that differ from the kept reference";
}

} // namespace
