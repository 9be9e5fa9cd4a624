#include "platform/ClipboardReader.h"

#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// One read: a connection, an unmapped window that receives the data, and the deadlines.
class Session {
public:
    Session(std::chrono::milliseconds quiet, std::chrono::milliseconds total)
        : quietLimit(quiet)
        , end(Clock::now() + total)
    {
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return;
        window = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        clipboard = atom("CLIPBOARD");
        targets = atom("TARGETS");
        incr = atom("INCR");
        slot = atom("QUOBIX_CLIPBOARD_READ");
        ready = clipboard && targets && incr && slot;
    }

    ~Session()
    {
        if (window)
            xcb_destroy_window(c, window);
        xcb_disconnect(c);
    }

    bool isReady() const { return ready; }

    xcb_atom_t atom(const QByteArray& name)
    {
        const auto reply = xcbReply(
            xcb_intern_atom_reply, c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QStringList namesOf(const QList<xcb_atom_t>& atoms)
    {
        QList<xcb_get_atom_name_cookie_t> cookies;
        for (xcb_atom_t a : atoms)
            cookies << xcb_get_atom_name(c, a);
        QStringList names;
        for (const xcb_get_atom_name_cookie_t& cookie : cookies) {
            const auto reply = xcbReply(xcb_get_atom_name_reply, c, cookie);
            if (reply)
                names << QString::fromUtf8(
                    xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        }
        return names;
    }

    struct Transfer {
        bool delivered = false;
        bool oversized = false;
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
    };

    // Asks the owner to convert the clipboard to `target` and collects the data, following
    // the incremental protocol for large data.
    Transfer convert(xcb_atom_t target, qint64 maxBytes)
    {
        Transfer transfer;
        xcb_delete_property(c, window, slot);
        xcb_convert_selection(c, window, clipboard, target, slot, XCB_CURRENT_TIME);
        xcb_flush(c);
        const auto notify = waitFor([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            return n->requestor == window && n->selection == clipboard && n->target == target;
        });
        if (!notify)
            return transfer;
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(notify.get())->property == XCB_ATOM_NONE)
            return transfer;

        // Deleting the property tells an incremental owner to send the first chunk.
        const auto first = takeProperty(maxBytes);
        if (!first)
            return transfer;
        if (first->type != incr) {
            return *first;
        }
        transfer.type = XCB_ATOM_NONE;
        while (true) {
            const auto chunkReady = waitFor([&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return p->window == window && p->atom == slot && p->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!chunkReady)
                return Transfer {};
            const auto chunk = takeProperty(maxBytes - transfer.bytes.size());
            if (!chunk)
                return Transfer {};
            if (chunk->oversized) {
                transfer.oversized = true;
                transfer.bytes.clear();
                return transfer;
            }
            if (chunk->bytes.isEmpty()) {
                transfer.delivered = true;
                return transfer;
            }
            transfer.type = chunk->type;
            transfer.bytes += chunk->bytes;
        }
    }

    xcb_atom_t targetsAtom() const { return targets; }

private:
    // Reads and deletes the property the owner filled; nullopt on failure.
    std::optional<Transfer> takeProperty(qint64 maxBytes)
    {
        const uint32_t longs = static_cast<uint32_t>(std::min<qint64>(maxBytes / 4 + 2, 0x3fffffff));
        const auto reply = xcbReply(
            xcb_get_property_reply, c, xcb_get_property(c, 1, window, slot, XCB_GET_PROPERTY_TYPE_ANY, 0, longs));
        if (!reply)
            return std::nullopt;
        Transfer transfer;
        transfer.type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        if (reply->bytes_after > 0 || length > maxBytes) {
            // Only part was read, so the property stayed: delete it to finish the exchange.
            xcb_delete_property(c, window, slot);
            xcb_flush(c);
            transfer.oversized = true;
            return transfer;
        }
        transfer.delivered = true;
        transfer.bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        return transfer;
    }

    template <class Match>
    XcbReply<xcb_generic_event_t> waitFor(const Match& match)
    {
        Clock::time_point quietEnd = std::min(end, Clock::now() + quietLimit);
        while (true) {
            while (XcbReply<xcb_generic_event_t> event {xcb_poll_for_event(c)}) {
                if (match(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(c))
                return {};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quietEnd - Clock::now()).count();
            if (left <= 0)
                return {};
            pollfd fd {xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, incr = XCB_ATOM_NONE, slot = XCB_ATOM_NONE;
    bool ready = false;
    std::chrono::milliseconds quietLimit;
    Clock::time_point end;
};

} // namespace

ClipboardContents ClipboardReader::read(const std::function<std::optional<Wanted>(const ClipboardContents&)>& next,
    std::chrono::milliseconds quietLimit, std::chrono::milliseconds totalLimit)
{
    ClipboardContents contents;
    Session session(quietLimit, totalLimit);
    if (!session.isReady())
        return contents;
    const Session::Transfer list = session.convert(session.targetsAtom(), 64 * 1024);
    if (!list.delivered || list.bytes.size() % 4 != 0)
        return contents;
    QList<xcb_atom_t> atoms(list.bytes.size() / 4);
    std::memcpy(atoms.data(), list.bytes.constData(), size_t(list.bytes.size()));
    contents.answered = true;
    contents.targets = session.namesOf(atoms);
    while (const std::optional<Wanted> wanted = next(contents)) {
        if (contents.asked.contains(wanted->type))
            break;
        contents.asked.insert(wanted->type);
        const xcb_atom_t target = session.atom(wanted->type.toUtf8());
        if (target == XCB_ATOM_NONE)
            continue;
        const Session::Transfer transfer = session.convert(target, wanted->maxBytes);
        if (transfer.oversized)
            contents.oversized.insert(wanted->type);
        else if (transfer.delivered)
            contents.data.insert(wanted->type, transfer.bytes);
    }
    return contents;
}
