#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

// Small helpers for X requests on Qt's own connection (the one our windows live on).
namespace QtXcb {

// Qt's connection, or nullptr when the application does not run on X11.
xcb_connection_t* connection();
// The X screen number $DISPLAY names (0 when it names none).
int screenNumber();
// The atom of `name`; XCB_ATOM_NONE on failure, or when `onlyIfExists` and nobody made it yet.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name, bool onlyIfExists = false);

} // namespace QtXcb
