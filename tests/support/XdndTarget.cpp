/*
 * Plays the receiving side of an XDND drag over a private X connection. The constructor looks up
 * the atoms, creates and announces the window, then starts a thread in run(), which handles one
 * event at a time. An enter message fixes the source and whether its types suit, positions are
 * answered with a status, and a drop requests the selection, whose arrival leads to takeList() and
 * the closing finished message. Only the collected addresses are shared between threads, under the
 * mutex. The destructor ends the thread with a message to its own window before closing the
 * connection.
 */
#include "support/XdndTarget.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// xcb hands out replies allocated with malloc, so they must be released with free, not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

struct XdndTarget::Impl {
    xcb_connection_t* c = nullptr;
    xcb_window_t id = 0;
    std::thread loop;
    // Guards urls, which the loop thread extends while a test may be copying it. The drag state
    // below needs no lock, since only the loop thread touches it.
    mutable std::mutex lock;
    QList<QUrl> urls;

    xcb_atom_t aware = XCB_ATOM_NONE;
    xcb_atom_t enter = XCB_ATOM_NONE;
    xcb_atom_t position = XCB_ATOM_NONE;
    xcb_atom_t status = XCB_ATOM_NONE;
    xcb_atom_t leave = XCB_ATOM_NONE;
    xcb_atom_t drop = XCB_ATOM_NONE;
    xcb_atom_t finished = XCB_ATOM_NONE;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t typeList = XCB_ATOM_NONE;
    xcb_atom_t copy = XCB_ATOM_NONE;
    xcb_atom_t uriList = XCB_ATOM_NONE;
    xcb_atom_t landing = XCB_ATOM_NONE;
    xcb_atom_t stop = XCB_ATOM_NONE;

    // The drag under way: its source, and whether it offers a list of addresses.
    xcb_window_t source = 0;
    bool offersUris = false;

    // Waits for a round trip to the server. The 0 passed for only_if_exists makes the server
    // create a name it does not know yet; a failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name) const
    {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    // Takes at most five values, the capacity of a 32-bit client message; those left out stay zero
    // through the empty initialiser.
    void send(xcb_window_t to, xcb_atom_t type, std::initializer_list<uint32_t> data)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = to;
        event.type = type;
        int i = 0;
        for (uint32_t value : data)
            event.data.data32[i++] = value;
        xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

    bool offered(const xcb_client_message_event_t& event)
    {
        QList<xcb_atom_t> types;
        // Bit 0 of the second word says the source has more types than fit in the message.
        // Otherwise words 2 to 4 carry them, padded with None.
        if (event.data.data32[1] & 1) {
            // More than three types: the full list is a property of the source.
            Reply<xcb_get_property_reply_t> list(
                xcb_get_property_reply(
                    c, xcb_get_property(c, 0, event.data.data32[0], typeList, XCB_ATOM_ATOM, 0, 256), nullptr),
                &std::free);
            if (list) {
                const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
                const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_atom_t));
                for (int i = 0; i < count; ++i)
                    types.append(atoms[i]);
            }
        } else {
            for (int i = 2; i < 5; ++i)
                types.append(event.data.data32[i]);
        }
        return types.contains(uriList);
    }

    void takeList(const xcb_selection_notify_event_t& event)
    {
        bool done = false;
        if (event.property != XCB_ATOM_NONE) {
            // The 1 after the connection deletes the property once it is read to its end, leaving
            // it clear for the next drop. The length counts 4-byte units, so 1 << 20 allows 4 MiB.
            Reply<xcb_get_property_reply_t> data(
                xcb_get_property_reply(
                    c, xcb_get_property(c, 1, id, event.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr),
                &std::free);
            if (data) {
                const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(data.get())),
                    xcb_get_property_value_length(data.get()));
                QList<QUrl> got;
                for (const QByteArray& line : bytes.split('\n')) {
                    const QByteArray entry = line.trimmed();
                    if (!entry.isEmpty() && !entry.startsWith('#'))
                        got.append(QUrl::fromEncoded(entry));
                }
                done = !got.isEmpty();
                const std::lock_guard<std::mutex> guard(lock);
                urls += got;
            }
        }
        // Sent after the addresses are stored and the lock released, so a source that has seen
        // this message can rely on dropped() including them. A refused conversion or an empty list
        // reports failure with no action.
        send(source, finished, {id, done ? 1u : 0u, done ? copy : uint32_t(XCB_ATOM_NONE)});
        source = 0;
    }

    void run()
    {
        while (xcb_generic_event_t* raw = xcb_wait_for_event(c)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(raw, &std::free);
            // The top bit marks events made by xcb_send_event, as client messages from other
            // programs are; without the mask their type would not match.
            const uint8_t type = raw->response_type & 0x7F;
            if (type == XCB_SELECTION_NOTIFY) {
                const auto& event = *reinterpret_cast<const xcb_selection_notify_event_t*>(raw);
                if (source && event.selection == selection)
                    takeList(event);
                continue;
            }
            if (type != XCB_CLIENT_MESSAGE)
                continue;
            const auto& event = *reinterpret_cast<const xcb_client_message_event_t*>(raw);
            if (event.type == stop)
                return;
            if (event.type == enter) {
                source = event.data.data32[0];
                offersUris = offered(event);
            } else if (event.type == position && event.data.data32[0] == source) {
                // Bit 0 accepts the drop and bit 1 asks for further position messages: 3 when
                // addresses are offered, 2 when not. The two zeros are an empty rectangle, so no
                // area is exempt from those messages.
                send(
                    source, status, {id, offersUris ? 1u | 2u : 2u, 0, 0, offersUris ? copy : uint32_t(XCB_ATOM_NONE)});
            } else if (event.type == leave) {
                source = 0;
            } else if (event.type == drop && event.data.data32[0] == source) {
                if (!offersUris) {
                    send(source, finished, {id, 0, XCB_ATOM_NONE});
                    source = 0;
                    continue;
                }
                // Only asks for the data; the answer comes back later as a selection notify event.
                // The timestamp is the one from the drop message, and source stays set until
                // takeList() has replied to it.
                xcb_convert_selection(c, id, selection, uriList, landing, event.data.data32[2]);
                xcb_flush(c);
            }
        }
    }
};

XdndTarget::XdndTarget(QRect geometry)
    : d(std::make_unique<Impl>())
{
    d->c = xcb_connect(nullptr, nullptr);
    xcb_connection_t* c = d->c;
    if (xcb_connection_has_error(c))
        return;
    d->aware = d->atom("XdndAware");
    d->enter = d->atom("XdndEnter");
    d->position = d->atom("XdndPosition");
    d->status = d->atom("XdndStatus");
    d->leave = d->atom("XdndLeave");
    d->drop = d->atom("XdndDrop");
    d->finished = d->atom("XdndFinished");
    d->selection = d->atom("XdndSelection");
    d->typeList = d->atom("XdndTypeList");
    d->copy = d->atom("XdndActionCopy");
    d->uriList = d->atom("text/uri-list");
    d->landing = d->atom("QUOBIX_TEST_DROP");
    d->stop = d->atom("QUOBIX_TEST_STOP");

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    d->id = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, d->id, screen->root, int16_t(geometry.x()), int16_t(geometry.y()),
        uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Flags 1 and 2 mark position and size as chosen by the user. Set before mapping, so that a
    // window manager finds them when it places the window.
    uint32_t hints[18] = {
        1 | 2, uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(geometry.width()), uint32_t(geometry.height())};
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, d->id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const uint32_t version = 5;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, d->id, d->aware, XCB_ATOM_ATOM, 32, 1, &version);
    xcb_map_window(c, d->id);
    xcb_flush(c);
    // Started last: run() reads the atoms and the window id without a lock, so they must be final
    // by now.
    d->loop = std::thread([impl = d.get()] { impl->run(); });
}

XdndTarget::~XdndTarget()
{
    if (d->loop.joinable()) {
        // With an empty event mask the server delivers the message to the client that created the
        // window, which wakes the blocking wait in run(). The thread is not joinable if the
        // connection failed.
        d->send(d->id, d->stop, {});
        d->loop.join();
    }
    if (d->id)
        xcb_destroy_window(d->c, d->id);
    xcb_flush(d->c);
    xcb_disconnect(d->c);
}

std::uint32_t XdndTarget::window() const
{
    return d->id;
}

QList<QUrl> XdndTarget::dropped() const
{
    const std::lock_guard<std::mutex> guard(d->lock);
    return d->urls;
}
