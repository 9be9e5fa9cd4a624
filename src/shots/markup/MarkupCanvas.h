#pragma once

#include "shots/markup/Annotation.h"
#include "shots/markup/AnnotationRenderer.h"
#include "shots/markup/ShadowCache.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

// The state of the mark-up canvas without its widget: the screenshot, the committed marks,
// the crop, the undo stacks, the mark being dragged out, the selection, and what mouse and
// keys do to them. Positions handed in are image coordinates (pixels, origin bottom-left,
// y up); the view converts with `toImage` first. Main thread only: the preferences
// "ann.expand" and "ann.invert" are read at every use.
class MarkupCanvas {
public:
    // What undo restores. The backdrop, the tool and the style of new marks are not part of it.
    struct Snapshot {
        QList<Annotation> items;
        std::optional<QRectF> crop;
        bool operator==(const Snapshot&) const = default;
    };

    MarkupCanvas();

    // The screenshot, drawn and read by mosaics; its size in pixels is W × H.
    void setImage(const QImage& image);
    const QImage& image() const { return picture; }
    QSizeF imagePixelSize() const { return pixelSize; }

    Tool tool() const { return current; }
    // Setting the tool it already has does nothing. Otherwise the tool left behind becomes
    // `lastTool` (unless it was crop), any tool but select drops the selection, and the mark
    // being dragged is dropped.
    void setTool(Tool tool);
    Tool lastTool() const { return previous; }

    QColor color = QColor::fromRgbF(1.0f, 0.42f, 0.34f);
    qreal weight = 1.0;
    int arrowStyle = 0;

    int backdrop() const { return backdropIndex; }
    // 0 for none, 1 to 7 for a backdrop gradient around the picture.
    void setBackdrop(int index);

    const QList<Annotation>& items() const { return marks; }
    std::optional<QRectF> crop() const { return cropRect; }
    const std::optional<Annotation>& draft() const { return pending; }
    // The selected mark's index while it is valid.
    std::optional<int> selected() const;
    qsizetype undoDepth() const { return history.size(); }
    qsizetype redoDepth() const { return future.size(); }

    // Told after every change of the marks, the crop or the backdrop.
    std::function<void()> onChange;
    // Told when the canvas itself changes the tool (a key letter, the end of a crop).
    std::function<void(Tool)> onToolKey;

    // Layout. The content is the crop, or the image grown (with "ann.expand") to every
    // committed mark; the canvas adds the backdrop margin and is integral. While the crop tool
    // is current, the canvas shown is the whole image.
    QRectF contentRect() const;
    QRectF canvasRect() const;
    QRectF outputRect() const; // the canvas of the finished picture, whatever the tool
    // View points per image pixel in a view of this size.
    qreal scale(QSizeF viewSize) const;
    // Between image coordinates and the coordinates of a view (y down) of this size.
    QPointF toView(QPointF image, QSizeF viewSize) const;
    QPointF toImage(QPointF view, QSizeF viewSize) const;

    // Draws the whole view: background, scene, the mark being dragged (oriented as
    // `isOptionHeld` says), the crop frame and the selection frame.
    void drawView(
        QPainter& painter, QSizeF viewSize, const QColor& background, const QColor& accent, bool isOptionHeld) const;
    // The finished picture at one pixel per screenshot pixel, drawn over `base` (the
    // full-resolution screenshot): no selection, crop frame or unfinished mark. Nothing when
    // the bitmap cannot be made.
    std::optional<QImage> flattened(const QImage& base) const;

    void undo();
    void redo();
    // Restyles the selected mark; a run of weight and style changes, or of colour changes, to
    // the same mark is one undo step.
    void applyToSelection(std::optional<qreal> weight, std::optional<int> style, std::optional<QColor> color);

    // The marks, the crop and both undo stacks at one moment, for rollBack().
    struct Checkpoint {
        Snapshot state;
        QList<Snapshot> history;
        QList<Snapshot> future;
        std::optional<QString> coalesce;
    };
    Checkpoint checkpoint() const;
    // Puts the undo stacks back as they were at `point`, when the marks and the crop are as they
    // were then and nothing has happened since but one run of restyling, now taken back: a
    // choice tried and cancelled leaves no empty undo step. False, changing nothing, otherwise.
    bool rollBack(const Checkpoint& point);

    // Input. `viewScale` is the current `scale`, for tolerances and steps meant in screen points.
    enum class Press { handled, beginsText };
    Press press(QPointF p, qreal viewScale);
    void drag(QPointF p, bool isShiftHeld);
    void release(bool isOptionHeld);
    // `modifiers` are KeyMap's bits. False when the key is not the canvas's.
    bool key(std::uint32_t keyCode, std::uint32_t modifiers, bool isAutoRepeat, qreal viewScale);

    // Text entry: the draft of a text mark at `p` while its field is open, then its end. An
    // empty text leaves no mark.
    void beginText(QPointF p);
    bool isTyping() const;
    void finishText(const QString& text);

    // The mark as it will be committed: an arrow swaps its ends when exactly one of
    // "ann.invert" and the Option key is on.
    static Annotation oriented(const Annotation& mark, bool isOptionHeld);
    // The Shift constraint of a drag: a square for box tools, else the direction snapped to
    // 45° with the length kept.
    static QPointF constrained(QPointF from, QPointF to, Tool tool);
    // The number of the next counter badge: one above the largest so far.
    static int nextCounter(const QList<Annotation>& marks);

private:
    Snapshot snapshot() const;
    void remember();
    void restore(const Snapshot& snapshot);
    void commit(const Annotation& mark);
    void changed();
    // The picture and `shown` marks as the finished picture has them (or, while editing a
    // crop, the whole picture with the marks uncut).
    void drawScene(QPainter& painter, bool isEditing, const QList<Annotation>& shown, const QImage& shownPicture,
        bool isOnScreen, const AnnotationRenderer::RenderStyle& style) const;
    void drawPicture(
        QPainter& painter, const QRectF& target, const QImage& shown, const QRectF& cut, bool isOnScreen) const;
    void drawCropFrame(QPainter& painter, const QRectF& rect, qreal viewScale) const;
    QRectF canvasFor(const QRectF& content) const;

    QImage picture;
    QSizeF pixelSize;
    Tool current = Tool::arrow;
    Tool previous = Tool::arrow;
    int backdropIndex = 0;
    QList<Annotation> marks;
    std::optional<QRectF> cropRect;
    QList<Snapshot> history;
    QList<Snapshot> future;
    std::optional<Annotation> pending;
    std::optional<int> selection;
    std::optional<QPointF> grab;
    bool grabbedMoved = false;
    std::optional<QString> coalesce;

    // The picture reduced to the screen's resolution, so that a repaint during a drag blits it
    // instead of resampling the whole screenshot; made again whenever the picture, the cut-out
    // or the size on screen changes, so it never shows anything stale.
    struct ScreenPicture {
        qint64 key = 0;
        QRectF cut;
        QSize size;
        QImage image;
    };
    mutable ScreenPicture screenPicture;

    // While a mark is dragged out or moved, everything under it is the same from frame to
    // frame: the background, the picture and the marks under it are drawn once into this layer,
    // and each frame blits it and draws the rest on top. Made again whenever anything it shows
    // differs.
    struct DragLayerKey {
        QList<Annotation> marks;
        std::optional<QRectF> crop;
        int backdrop = 0;
        bool isEditing = false;
        bool isExpanding = false;
        bool isShadowOn = false;
        bool isSmooth = false;
        QSizeF viewSize;
        QTransform imageToView;
        qreal pixelRatio = 1;
        qint64 pictureKey = 0;
        QColor background;
        bool operator==(const DragLayerKey&) const = default;
    };
    struct DragLayer {
        DragLayerKey key;
        QImage image;
    };
    mutable std::optional<DragLayer> dragLayer;
    mutable ShadowCache shadowCache;
};
