#include "shots/markup/AnnotationRenderer.h"
#include "shots/markup/MarkMetrics.h"
#include "shots/markup/MarkupTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 1800 × 900: u = 5, so lw = 5 at weight 1.
const QSizeF kImage(1800, 900);

Annotation stroke(Tool tool, QList<QPointF> points)
{
    Annotation result = mark(tool, points.value(0), points.value(points.size() - 1));
    result.points = std::move(points);
    return result;
}

TEST(AnnotationBounds, MarginsByTool)
{
    struct Case {
        const char* name;
        Annotation mark;
        QRectF expected;
    };
    Annotation heavy = mark(Tool::rect, {100, 100}, {50, 20});
    heavy.weight = 1.7;
    const Case cases[] = {
        {"rect from any corner", mark(Tool::rect, {100, 100}, {50, 20}), QRectF(45, 15, 60, 90)},
        {"weight widens the margin", heavy, QRectF(41.5, 11.5, 67, 97)},
        {"spotlight", mark(Tool::spotlight, {0, 0}, {10, 10}), QRectF(-5, -5, 20, 20)},
        {"line: two widths", mark(Tool::line, {0, 0}, {100, 0}), QRectF(-10, -10, 120, 20)},
        {"arrow: seven widths for the head", mark(Tool::arrow, {0, 0}, {100, 50}), QRectF(-35, -35, 170, 120)},
        {"pen: points, two widths", stroke(Tool::pen, {{10, 10}, {30, 5}, {20, 40}}), QRectF(0, -5, 40, 55)},
        {"marker: four widths", stroke(Tool::marker, {{10, 10}, {30, 5}}), QRectF(-10, -15, 60, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnnotationRenderer::bounds(c.mark, kImage), c.expected);
    }
    EXPECT_TRUE(AnnotationRenderer::bounds(stroke(Tool::pen, {}), kImage).isNull());
    EXPECT_TRUE(AnnotationRenderer::bounds(stroke(Tool::marker, {}), kImage).isNull());

    // A counter: a square of half side 0.8 T around its centre, plus lw.
    Annotation counter = mark(Tool::counter, {500, 400}, {500, 400});
    counter.text = QStringLiteral("3");
    const qreal half = 0.8 * MarkMetrics::textUnit(kImage) + 5;
    EXPECT_EQ(AnnotationRenderer::bounds(counter, kImage), QRectF(500 - half, 400 - half, 2 * half, 2 * half));

    // A text hangs below its top-left corner `from`.
    Annotation text = mark(Tool::text, {200, 300}, {200, 300});
    text.text = QStringLiteral("Проверка");
    const QSizeF measured
        = MarkMetrics::textSize(text.text, MarkMetrics::typeSize(kImage, 1), MarkMetrics::Face::semibold);
    const QRectF textBounds = AnnotationRenderer::bounds(text, kImage);
    EXPECT_DOUBLE_EQ(textBounds.left(), 195);
    EXPECT_DOUBLE_EQ(textBounds.bottom(), 305); // top edge in y-up space
    EXPECT_DOUBLE_EQ(textBounds.height(), measured.height() + 10);
    EXPECT_GT(measured.width(), measured.height());
}

TEST(AnnotationHit, OutlinesStrokesAndAreas)
{
    struct Case {
        const char* name;
        Annotation mark;
        QPointF point;
        bool hits;
    };
    Annotation smallRect = mark(Tool::rect, {100, 100}, {110, 110});
    const Annotation bigRect = mark(Tool::rect, {100, 100}, {500, 400});
    const Annotation oval = mark(Tool::ellipse, {100, 100}, {500, 400});
    const Annotation filled = mark(Tool::filled, {100, 100}, {500, 400});
    const Annotation line = mark(Tool::line, {0, 0}, {100, 0});
    const Annotation pen = stroke(Tool::pen, {{0, 0}, {100, 0}, {100, 100}});
    const Annotation marker = stroke(Tool::marker, {{0, 0}, {100, 0}});
    const Annotation dot = stroke(Tool::pen, {{50, 50}});
    const Annotation spotlight = mark(Tool::spotlight, {100, 100}, {200, 200});
    // Slop 3 throughout; lw 5.
    const Case cases[] = {
        {"rect: far inside misses", bigRect, {300, 250}, false},
        {"rect: on the edge", bigRect, {100, 250}, true},
        {"rect: just outside within slop", bigRect, {97.5, 250}, true},
        {"rect: beyond the slop", bigRect, {96, 250}, false},
        {"rect: inside within the 2-slop band", bigRect, {105.5, 250}, true},
        {"rect: inside past the band", bigRect, {106.5, 250}, false},
        {"oval hits along its rectangle's band too", oval, {101, 101}, true},
        {"oval: middle misses", oval, {300, 250}, false},
        {"small rect: the whole area hits", smallRect, {105, 105}, true},
        {"filled: inside hits", filled, {300, 250}, true},
        {"filled: margin plus slop", filled, {92.5, 250}, true},
        {"filled: beyond", filled, {91, 250}, false},
        {"line: within lw + slop", line, {50, 8}, true},
        {"line: beyond", line, {50, 8.5}, false},
        {"line: past the end", line, {106, 0}, true},
        {"pen: second segment", pen, {107, 50}, true},
        {"pen: corner gap", pen, {50, 50}, false},
        {"marker: three widths", marker, {50, 18}, true},
        {"marker: beyond", marker, {50, 18.5}, false},
        {"a one-point stroke never hits", dot, {50, 50}, false},
        {"spotlight: anywhere inside", spotlight, {150, 150}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnnotationRenderer::hit(c.mark, c.point, kImage, 3), c.hits);
    }
}

} // namespace
