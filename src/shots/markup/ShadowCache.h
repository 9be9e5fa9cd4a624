#pragma once

#include "shots/markup/Annotation.h"
#include "shots/markup/SoftShadow.h"

#include <QSize>
#include <QSizeF>
#include <QTransform>

#include <vector>

class QPainter;

// The shadows of marks kept from one repaint of the canvas to the next, so that moving one
// mark does not blur the shadows of all the others again. A shadow is found again only for the
// same mark value on the same image size, with the same smoothing, drawn through the same
// mapping onto a device of the same size; shadows not drawn in the last repaint are dropped.
// Main thread only.
class ShadowCache {
public:
    struct Key {
        Annotation mark;
        QSizeF imageSize;
        bool isSmooth = false;
        QTransform toDevice;
        QSize deviceSize;
        qreal pixelRatio = 1;
        bool operator==(const Key&) const = default;
    };
    static Key keyFor(const QPainter& painter, const Annotation& mark, QSizeF imageSize, bool isSmooth);

    // Starts a repaint.
    void beginFrame();
    const SoftShadow::Sprite* find(const Key& key);
    void store(Key key, SoftShadow::Sprite sprite);
    std::size_t size() const { return entries.size(); }

private:
    struct Entry {
        Key key;
        SoftShadow::Sprite sprite;
        int lastUse = 0;
    };
    std::vector<Entry> entries;
    int frame = 0;
};
