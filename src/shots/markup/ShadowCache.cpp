/*
 * Keeps blurred shadows by age: beginFrame() advances the number that find() and store() stamp on
 * entries, and drops those the previous frame did not use.
 */
#include "shots/markup/ShadowCache.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

ShadowCache::Key ShadowCache::keyFor(const QPainter& painter, const Annotation& mark, QSizeF imageSize, bool isSmooth)
{
    const QPaintDevice* device = painter.device();
    return {mark, imageSize, isSmooth, painter.deviceTransform(),
        device ? QSize(device->width(), device->height()) : QSize(), device ? device->devicePixelRatioF() : 1.0};
}

void ShadowCache::beginFrame()
{
    ++frame;
    // With `frame` now 6, an entry last used in 5 stays and one from 4 goes.
    std::erase_if(entries, [this](const Entry& entry) { return entry.lastUse < frame - 1; });
}

// The pointer holds only until the next store() or beginFrame(), which can move the entries.
const SoftShadow::Sprite* ShadowCache::find(const Key& key)
{
    const auto found
        = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.key == key; });
    if (found == entries.end())
        return nullptr;
    found->lastUse = frame;
    return &found->sprite;
}

void ShadowCache::store(Key key, SoftShadow::Sprite sprite)
{
    // Duplicates are not checked for, so call this only after find() returned null.
    entries.push_back({std::move(key), std::move(sprite), frame});
}
