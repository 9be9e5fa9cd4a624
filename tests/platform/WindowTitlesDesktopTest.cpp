// Window titles as the window list reads them from the properties another program set.
#include "platform/ScreenGrabber.h"
#include "support/QtPrinters.h"
#include "support/XTools.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Another program's mapped window with the title properties it chose.
class TitledWindows {
public:
    TitledWindows()
        : c(xcb_connect(nullptr, nullptr))
    {
    }
    ~TitledWindows()
    {
        for (xcb_window_t id : ids)
            xcb_destroy_window(c, id);
        xcb_flush(c);
        xcb_disconnect(c);
    }
    bool isConnected() const { return !xcb_connection_has_error(c); }

    // WM_NAME of type `type` ("STRING", "UTF8_STRING", "COMPOUND_TEXT") with `name`'s bytes,
    // and _NET_WM_NAME when `netName` is given.
    xcb_window_t make(const char* type, const QByteArray& name, const char* netName)
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t id = xcb_generate_id(c);
        const int offset = 40 * int(ids.size());
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(100 + offset), int16_t(100 + offset), 200,
            120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, atom(type), 8, uint32_t(name.size()), name.constData());
        if (netName)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                uint32_t(std::strlen(netName)), netName);
        xcb_map_window(c, id);
        xcb_flush(c);
        ids.push_back(id);
        return id;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    xcb_connection_t* c;
    std::vector<xcb_window_t> ids;
};

} // namespace

TEST(WindowTitles, DecodedByPropertyType)
{
    // "Терминал" in COMPOUND_TEXT: the right half of ISO 8859-5 is designated, then its bytes.
    const QByteArray compound("\x1b\x2d\x4c\xc2\xd5\xe0\xdc\xd8\xdd\xd0\xdb");
    const struct {
        const char* label;
        const char* type;
        QByteArray name;
        const char* netName;
        QString title;
    } cases[] = {
        {"STRING is Latin-1", "STRING", QByteArray("Caf\xe9"), nullptr, QStringLiteral("Café")},
        {"UTF8_STRING", "UTF8_STRING", QByteArray("Терминал"), nullptr, QStringLiteral("Терминал")},
        {"COMPOUND_TEXT with Cyrillic", "COMPOUND_TEXT", compound, nullptr, QStringLiteral("Терминал")},
        {"COMPOUND_TEXT of plain ASCII", "COMPOUND_TEXT", QByteArray("xterm"), nullptr, QStringLiteral("xterm")},
        {"_NET_WM_NAME wins", "COMPOUND_TEXT", compound, "Консоль — bash", QStringLiteral("Консоль — bash")},
        {"_NET_WM_NAME over STRING", "STRING", QByteArray("old"), "новое", QStringLiteral("новое")},
    };
    TitledWindows windows;
    ASSERT_TRUE(windows.isConnected());
    SnapshotScope scope;
    scope.everyWindow = false;
    for (const auto& c : cases)
        scope.ownIds << windows.make(c.type, c.name, c.netName);

    QList<WindowRecord> found;
    ASSERT_TRUE(XTools::waitUntil([&] {
        const SnapshotResult result = ScreenGrabber::shared().snapshot(scope);
        found = std::holds_alternative<DesktopSnapshot>(result) ? std::get<DesktopSnapshot>(result).windows
                                                                : QList<WindowRecord>();
        return found.size() == std::size(cases);
    }));
    for (qsizetype i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(found[i].id, scope.ownIds[i]);
        EXPECT_EQ(found[i].title, cases[i].title);
    }
}
