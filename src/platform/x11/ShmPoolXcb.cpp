#include "platform/x11/ShmPoolXcb.h"

#include "platform/x11/XcbReply.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// Free segments kept for reuse: enough for the screens of a frozen-screen capture.
constexpr qsizetype kIdleSegments = 4;

struct ImageOwner {
    std::shared_ptr<ShmPoolXcb> pool;
    ShmPoolXcb::Segment* segment;
};

void returnSegment(void* info)
{
    auto* owner = static_cast<ImageOwner*>(info);
    owner->pool->release(owner->segment);
    delete owner;
}

} // namespace

ShmPoolXcb::ShmPoolXcb(xcb_connection_t* connection)
    : c(connection)
{
}

ShmPoolXcb::~ShmPoolXcb()
{
    for (Segment* segment : idle)
        destroy(segment);
}

ShmPoolXcb::Segment* ShmPoolXcb::acquire(size_t bytes)
{
    {
        // The smallest idle segment that is large enough.
        std::lock_guard lock(mutex);
        qsizetype best = -1;
        for (qsizetype i = 0; i < idle.size(); ++i) {
            if (idle[i]->bytes >= bytes && (best < 0 || idle[i]->bytes < idle[best]->bytes))
                best = i;
        }
        if (best >= 0)
            return idle.takeAt(best);
    }

    auto segment = std::make_unique<Segment>();
    segment->bytes = bytes;
    segment->shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment->shmId < 0)
        return nullptr;
    void* address = shmat(segment->shmId, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment->shmId, IPC_RMID, nullptr);
        return nullptr;
    }
    segment->data = static_cast<uchar*>(address);
    segment->id = xcb_generate_id(c);
    const bool attached = xcbSucceeded(c, xcb_shm_attach_checked(c, segment->id, segment->shmId, 0));
    // Marked for removal at once: the memory goes away with the last detach, also when this
    // process dies.
    shmctl(segment->shmId, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(segment->data);
        return nullptr;
    }
    return segment.release();
}

void ShmPoolXcb::release(Segment* segment)
{
    std::unique_lock lock(mutex);
    if (idle.size() < kIdleSegments) {
        idle.append(segment);
        return;
    }
    lock.unlock();
    destroy(segment);
}

QImage ShmPoolXcb::wrap(Segment* segment, QSize size, QImage::Format format)
{
    auto* owner = new ImageOwner {shared_from_this(), segment};
    QImage image(segment->data, size.width(), size.height(), size.width() * 4, format, &returnSegment, owner);
    if (image.isNull()) {
        delete owner;
        release(segment);
    }
    return image;
}

void ShmPoolXcb::destroy(Segment* segment)
{
    xcbIgnoreErrors(c, xcb_shm_detach_checked(c, segment->id));
    xcb_flush(c);
    shmdt(segment->data);
    delete segment;
}
