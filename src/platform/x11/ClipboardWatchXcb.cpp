#include "platform/ClipboardWatch.h"

#include "platform/x11/QtXcb.h"
#include "platform/x11/XcbReply.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

// XFixes selection events on a connection of its own, read on the main thread whenever its
// socket has data and before every count is handed out.
class ClipboardWatchXcb final : public ClipboardWatch {
public:
    ClipboardWatchXcb()
    {
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c))
            return;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present)
            return;
        const auto version = xcbReply(xcb_xfixes_query_version_reply, c, xcb_xfixes_query_version(c, 1, 0));
        if (!version)
            return;
        xfixesEvent = xfixes->first_event;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        const xcb_atom_t clipboard = QtXcb::atom(c, "CLIPBOARD");
        if (screens.rem == 0 || clipboard == XCB_ATOM_NONE)
            return;
        const uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
        if (!xcbSucceeded(c, xcb_xfixes_select_selection_input_checked(c, screens.data->root, clipboard, mask)))
            return;
        watching = true;
        notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this] {
            if (drain())
                Q_EMIT changed();
        });
    }

    ~ClipboardWatchXcb() override
    {
        delete notifier;
        if (c)
            xcb_disconnect(c);
    }

    bool isWatching() const override { return watching; }

    quint64 changeCount() override
    {
        drain();
        return count;
    }

    quint64 settledCount() override
    {
        if (!watching)
            return count;
        // A reply comes after every event the server produced before answering.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        drain();
        return count;
    }

private:
    // Reads every event that has arrived; true when the count moved.
    bool drain()
    {
        if (!watching)
            return false;
        const quint64 before = count;
        while (XcbReply<xcb_generic_event_t> event {xcb_poll_for_event(c)}) {
            if ((event->response_type & 0x7f) == xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
                ++count;
        }
        if (xcb_connection_has_error(c))
            watching = false;
        return count != before;
    }

    xcb_connection_t* c = nullptr;
    QSocketNotifier* notifier = nullptr;
    uint8_t xfixesEvent = 0;
    bool watching = false;
    quint64 count = 0;
};

} // namespace

std::unique_ptr<ClipboardWatch> ClipboardWatch::create()
{
    return std::make_unique<ClipboardWatchXcb>();
}
