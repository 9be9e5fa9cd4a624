#pragma once

#include <QHash>
#include <QList>
#include <QRect>

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <atomic>
#include <mutex>

// The capture backend's own connection to the X server (the one $DISPLAY names), opened on
// first use and kept for the life of the process, with the extensions it relies on probed
// once. Its errors never reach Qt's event queue. Thread-safe, as xcb is.
class XcbSession {
public:
    // The session, or nullptr when no X server can be reached.
    static XcbSession* get();

    // The atoms the backend reads, interned once.
    enum Atom {
        clientListStacking,
        currentDesktop,
        wmDesktop,
        wmState,
        stateHidden,
        stateAbove,
        stateBelow,
        windowType,
        typeDesktop,
        typeDock,
        typeNotification,
        typeTooltip,
        typePopupMenu,
        typeDropdownMenu,
        typeCombo,
        typeDnd,
        frameExtents,
        wmName,
        utf8String,
        rootPixmap,
        iccProfile,
        compositorSelection,
        atomCount
    };

    xcb_connection_t* connection() const { return c; }
    xcb_window_t root() const { return rootWindow; }
    QRect rootRect() const { return rootBounds; }
    uint8_t rootDepth() const { return depth; }
    xcb_atom_t atom(Atom which) const { return names[which]; }

    bool hasShm() const { return shm; }
    bool hasComposite() const { return composite; } // 0.2 or later: NameWindowPixmap
    bool hasCursorImage() const { return xfixes; }
    bool hasMonitors() const { return randrMonitors; } // RandR 1.5
    bool hasShape() const { return shape; }
    bool hasRender() const { return argb32 != XCB_NONE; }
    // Shared-memory pixmaps (MIT-SHM 1.1) that the server draws into directly. Turned off for
    // the session when attaching a segment fails (a server on another machine).
    bool hasSharedPixmaps() const { return sharedPixmaps; }
    void disableSharedMemory() { sharedPixmaps = false; }

    // Render picture formats: 32-bit premultiplied ARGB (bytes B, G, R, A in memory), and the
    // format of a visual (XCB_NONE when unknown).
    xcb_render_pictformat_t argbFormat() const { return argb32; }
    xcb_render_pictformat_t formatOf(xcb_visualid_t visual) const { return visualFormats.value(visual, XCB_NONE); }
    bool formatHasAlpha(xcb_render_pictformat_t format) const { return alphaFormats.contains(format); }
    // A picture of the root window that includes what its children show, for reading the
    // screen as it looks. XCB_NONE without Render.
    xcb_render_picture_t screenPicture() const { return rootPicture; }

    // Waits until the server has carried out every request sent so far.
    void sync() const;
    // False once the server has gone away.
    bool isAlive() const;

    // Whether a compositing manager owns _NET_WM_CM_S<n>.
    bool compositorRunning() const;
    // Makes sure every top-level window keeps its whole content in an off-screen pixmap, also
    // where it is covered, so single windows and the pixels under left-out windows can be
    // read. A compositing manager already does this; without one, the top-level windows are
    // redirected automatically (the server keeps painting them as before) for the rest of
    // the session. Returns whether the windows are redirected.
    bool ensureRedirected();

private:
    XcbSession(xcb_connection_t* connection, int screenNumber);
    void readFormats(const xcb_render_query_pict_formats_reply_t* formats);

    xcb_connection_t* c;
    xcb_window_t rootWindow = XCB_WINDOW_NONE;
    QRect rootBounds;
    uint8_t depth = 0;
    xcb_atom_t names[atomCount] = {};
    bool shm = false;
    bool composite = false;
    bool xfixes = false;
    bool randrMonitors = false;
    bool shape = false;
    std::atomic<bool> sharedPixmaps = false;
    xcb_render_pictformat_t argb32 = XCB_NONE;
    QHash<xcb_visualid_t, xcb_render_pictformat_t> visualFormats;
    QList<xcb_render_pictformat_t> alphaFormats;
    xcb_render_picture_t rootPicture = XCB_NONE;

    std::mutex redirectMutex;
    bool redirectedByUs = false;
};
