#include "platform/StatusItem.h"

#include "platform/x11/QtXcb.h"

// Qt queues the icon's window and its dock request on its X connection; a launch that goes on
// building windows would hold them back until the event loop runs.
void StatusItem::sendToHost()
{
    if (xcb_connection_t* c = QtXcb::connection())
        xcb_flush(c);
}
