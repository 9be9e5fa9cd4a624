#pragma once

#include <QImage>
#include <QList>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <memory>
#include <mutex>

// Shared-memory segments attached to the X server, handed out for one grab each and taken
// back when the last copy of the image that wraps them is gone, so a grab allocates nothing
// once a segment of the size exists. Any thread.
class ShmPoolXcb : public std::enable_shared_from_this<ShmPoolXcb> {
public:
    struct Segment {
        xcb_shm_seg_t id = 0;
        int shmId = -1;
        uchar* data = nullptr;
        size_t bytes = 0;
    };

    explicit ShmPoolXcb(xcb_connection_t* connection);
    ~ShmPoolXcb();
    ShmPoolXcb(const ShmPoolXcb&) = delete;
    ShmPoolXcb& operator=(const ShmPoolXcb&) = delete;

    // A free segment of at least `bytes`, attached to the server; nullptr when shared memory
    // cannot be had (then the caller reads through the socket).
    Segment* acquire(size_t bytes);
    // Back to the pool (or freed when the pool already keeps enough).
    void release(Segment* segment);
    // An image over the segment's memory; the segment returns to the pool with the image.
    QImage wrap(Segment* segment, QSize size, QImage::Format format);

private:
    void destroy(Segment* segment);

    xcb_connection_t* c;
    std::mutex mutex;
    QList<Segment*> idle;
};
