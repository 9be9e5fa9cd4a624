#pragma once

#include <QList>
#include <QRect>
#include <QRegion>

#include <xcb/xcb.h>

class CanvasXcb;
class XcbSession;

// Painting the desktop without some of its windows, from the off-screen pixmaps that X
// Composite keeps of every top-level window. Any thread.
namespace StackRecomposeXcb {

// On `canvas`, which shows `source` of the root and holds the screen's pixels inside `clip`,
// repaints the parts of `clip` that the `excluded` windows (client ids; their window-manager
// frames go with them) cover with what lies beneath them: the other windows in stacking
// order over the root's published background picture; without one, over the colour the screen
// shows where no window covers the root (a plain root colour), black when none is bare. Does
// nothing without Composite.
void leaveOut(XcbSession& session, CanvasXcb& canvas, QRect source, QRect clip, const QList<quint32>& excluded);

// The root window's background picture as desktop programs publish it (_XROOTPMAP_ID, else
// ESETROOT_PMAP_ID), when it is one of the root's depth; XCB_NONE without one.
xcb_pixmap_t publishedBackground(XcbSession& session);

// The bounding shape of a window whose outer rectangle (border included) is `outer`, in the
// same coordinates as `outer`; `outer` itself for an unshaped window.
QRegion boundingShape(XcbSession& session, xcb_window_t window, QRect outer, int borderWidth);

} // namespace StackRecomposeXcb
