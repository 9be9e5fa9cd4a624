#include "platform/x11/CanvasXcb.h"

#include "platform/x11/ShmPoolXcb.h"
#include "platform/x11/XcbReply.h"
#include "platform/x11/XcbSession.h"

#include <xcb/shm.h>

namespace {

// QImage's cleanup for an image that lives in the reply it was read with.
void releaseReply(void* reply)
{
    XcbReply<xcb_get_image_reply_t> owned(static_cast<xcb_get_image_reply_t*>(reply));
}

} // namespace

CanvasXcb::CanvasXcb(XcbSession& session, const std::shared_ptr<ShmPoolXcb>& shmPool, QSize size)
    : s(session)
    , pool(shmPool)
    , extent(size)
{
    if (size.isEmpty() || size.width() > 32767 || size.height() > 32767 || !s.hasRender())
        return;
    if (!(s.hasSharedPixmaps() && pool && makeShared()))
        makePlain();
}

CanvasXcb::~CanvasXcb()
{
    for (xcb_void_cookie_t cookie : required)
        xcbIgnoreErrors(s.connection(), cookie);
    releaseServerSide();
    if (segment)
        pool->release(static_cast<ShmPoolXcb::Segment*>(segment));
}

bool CanvasXcb::makeShared()
{
    const size_t bytes = size_t(extent.width()) * size_t(extent.height()) * 4;
    ShmPoolXcb::Segment* shared = pool->acquire(bytes);
    if (!shared) {
        s.disableSharedMemory();
        return false;
    }
    xcb_connection_t* c = s.connection();
    pixmap = xcb_generate_id(c);
    mustSucceed(xcb_shm_create_pixmap_checked(
        c, pixmap, s.root(), uint16_t(extent.width()), uint16_t(extent.height()), 32, shared->id, 0));
    target = xcb_generate_id(c);
    mustSucceed(xcb_render_create_picture_checked(c, target, pixmap, s.argbFormat(), 0, nullptr));
    segment = shared;
    return true;
}

bool CanvasXcb::makePlain()
{
    xcb_connection_t* c = s.connection();
    pixmap = xcb_generate_id(c);
    if (!xcbSucceeded(c,
            xcb_create_pixmap_checked(c, 32, pixmap, s.root(), uint16_t(extent.width()), uint16_t(extent.height())))) {
        pixmap = XCB_NONE;
        return false;
    }
    target = xcb_generate_id(c);
    mustSucceed(xcb_render_create_picture_checked(c, target, pixmap, s.argbFormat(), 0, nullptr));
    return true;
}

bool CanvasXcb::allSucceeded()
{
    bool ok = true;
    for (xcb_void_cookie_t cookie : required)
        ok = xcbSucceeded(s.connection(), cookie) && ok;
    required.clear();
    return ok;
}

void CanvasXcb::releaseServerSide()
{
    xcb_connection_t* c = s.connection();
    if (target != XCB_NONE)
        xcbIgnoreErrors(c, xcb_render_free_picture_checked(c, target));
    if (pixmap != XCB_NONE)
        xcbIgnoreErrors(c, xcb_free_pixmap_checked(c, pixmap));
    target = XCB_NONE;
    pixmap = XCB_NONE;
}

std::variant<QImage, GrabError> CanvasXcb::finish()
{
    if (target == XCB_NONE)
        return GrabError {
            QStringLiteral("no drawing surface of %1x%2 pixels").arg(extent.width()).arg(extent.height())};
    xcb_connection_t* c = s.connection();

    if (segment) {
        releaseServerSide();
        s.sync();
        if (!allSucceeded() || !s.isAlive())
            return GrabError {QStringLiteral("the X server refused to draw the image")};
        auto* shared = static_cast<ShmPoolXcb::Segment*>(segment);
        segment = nullptr;
        QImage image = pool->wrap(shared, extent, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return GrabError {QStringLiteral("no memory for the image")};
        return image;
    }

    const auto cookie = xcb_get_image(
        c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, uint16_t(extent.width()), uint16_t(extent.height()), ~0u);
    releaseServerSide();
    auto reply = xcbReply(xcb_get_image_reply, c, cookie);
    if (reply && !allSucceeded())
        return GrabError {QStringLiteral("the X server refused to draw the image")};
    if (!reply)
        return GrabError {QStringLiteral("the X server did not hand over the pixels")};
    const int length = xcb_get_image_data_length(reply.get());
    if (length < extent.width() * extent.height() * 4)
        return GrabError {QStringLiteral("the X server handed over too few pixels")};
    // The image lives in the reply itself, which goes with the image.
    QImage image(xcb_get_image_data(reply.get()), extent.width(), extent.height(), extent.width() * 4,
        QImage::Format_ARGB32_Premultiplied, &releaseReply, reply.get());
    if (image.isNull())
        return GrabError {QStringLiteral("no memory for the image")};
    reply.release();
    return image;
}
