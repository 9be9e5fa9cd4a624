#pragma once

#include "platform/GrabError.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <memory>
#include <variant>

class ShmPoolXcb;
class XcbSession;

// A 32-bit ARGB picture on the X server that Render draws into and that then becomes a
// QImage (premultiplied ARGB, top row first). With shared-memory pixmaps the server draws
// straight into memory the image uses, so nothing is copied; otherwise the pixels are read
// back through the socket. One thread at a time.
class CanvasXcb {
public:
    CanvasXcb(XcbSession& session, const std::shared_ptr<ShmPoolXcb>& pool, QSize size);
    ~CanvasXcb();
    CanvasXcb(const CanvasXcb&) = delete;
    CanvasXcb& operator=(const CanvasXcb&) = delete;

    // XCB_NONE when the canvas could not be made.
    xcb_render_picture_t picture() const { return target; }
    QSize size() const { return extent; }
    // Registers a checked request that must have succeeded for the pixels to be right (the
    // drawing that covers every pixel); finish() fails otherwise.
    void mustSucceed(xcb_void_cookie_t cookie) { required.append(cookie); }

    // Waits for the server and hands over the pixels; the canvas is spent afterwards.
    std::variant<QImage, GrabError> finish();

private:
    bool makeShared();
    bool makePlain();
    void releaseServerSide();
    bool allSucceeded();

    XcbSession& s;
    std::shared_ptr<ShmPoolXcb> pool;
    QSize extent;
    xcb_pixmap_t pixmap = XCB_NONE;
    xcb_render_picture_t target = XCB_NONE;
    void* segment = nullptr; // ShmPoolXcb::Segment while the canvas holds one
    QList<xcb_void_cookie_t> required;
};
