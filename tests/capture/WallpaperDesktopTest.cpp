// The desktop picture behind framed window shots, published on the real root window the way
// feh, nitrogen or a desktop would.
#include "ShotTestKit.h"

#include "app/look/Brand.h"
#include "app/prefs/PrefKeys.h"
#include "capture/ShotOutput.h"
#include "capture/Wallpaper.h"
#include "platform/Screens.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Publishes a two-coloured pixmap on the X root window and checks that Wallpaper::image() reads it
// back and that ShotOutput::framed() lays it behind a window shot. The picture is there only while
// a RootPicture lives, so the scope of that object decides what the code under test finds. With no
// picture published the image is null and the frame falls back to a brand colour. A chosen image
// file goes before the desktop picture, but only in mode 1 and only if it exists.
const QColor kLeft(200, 40, 90);
const QColor kRight(30, 120, 210);

// Compares channel by channel and ignores alpha: against kLeft, a red of 203 still matches and 204
// does not.
bool near(QColor a, QColor b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A root background pixmap, left half kLeft and right half kRight, published under a
// property of the root window for the life of the object, through a connection of its own.
class RootPicture {
public:
    // Returns early when the X server cannot be reached, which leaves no atom and no pixmap, so a
    // test has to check ok() before it relies on the picture.
    explicit RootPicture(const char* property)
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        size = QSize(screen->width_in_pixels, screen->height_in_pixels);
        // The 0 asks for the atom to be created if no client has used the name yet; with 1 the
        // reply could be XCB_ATOM_NONE.
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(property)), property), nullptr);
        atom = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);

        pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, pixmap, root, uint16_t(size.width()), uint16_t(size.height()));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        // rgb() carries alpha in its top byte. The mask leaves the plain pixel value, 0xC8285A for
        // (200, 40, 90).
        const uint32_t left = kLeft.rgb() & 0xffffff;
        xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &left);
        const xcb_rectangle_t leftHalf {0, 0, uint16_t(size.width() / 2), uint16_t(size.height())};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &leftHalf);
        const uint32_t right = kRight.rgb() & 0xffffff;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &right);
        // Takes the width that is left instead of half again, so an odd width is covered too: 1367
        // splits into 683 and 684. The contents of a new pixmap are undefined until drawn.
        const xcb_rectangle_t rightHalf {
            int16_t(size.width() / 2), 0, uint16_t(size.width() - size.width() / 2), uint16_t(size.height())};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &rightHalf);
        xcb_free_gc(c, gc);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        // The server handles the requests of one connection in order, so once this reply is here
        // the property is set, and a reader on another connection will see it.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // everything has arrived
    }
    ~RootPicture()
    {
        // xcb_connect() returns an object even when it fails, and that object still has to be
        // released.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        // The property goes first, so that it does not name a pixmap that is already freed.
        xcb_delete_property(c, root, atom);
        xcb_free_pixmap(c, pixmap);
        // Waits until the server has handled the removal, so that code running after the
        // destructor finds no picture.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    bool ok() const { return !xcb_connection_has_error(c) && atom != XCB_ATOM_NONE; }
    QSize size;

private:
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t atom = XCB_ATOM_NONE;
    xcb_pixmap_t pixmap = XCB_NONE;
};

QImage transparentWindow()
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(Wallpaper, FramesOnThePublishedDesktopPicture)
{
    PrefScope prefs;
    // A padding of 40 on each side turns the 100 × 100 window into the 180 × 180 canvas expected
    // below.
    prefs.set(PrefKey::winBackground, 0).set(PrefKey::winPadding, 40).set(PrefKey::shotBackdrop, 0);
    EXPECT_TRUE(Wallpaper::image().isNull()) << "nothing published yet";
    EXPECT_TRUE(near(ShotOutput::framed(transparentWindow(), 1).pixelColor(3, 90), Brand::coral()));

    for (const char* property : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        // Lives for one round only, so the second name is tested with the first one withdrawn.
        RootPicture picture(property);
        ASSERT_TRUE(picture.ok()) << property;
        const QImage desktop = Wallpaper::image();
        ASSERT_EQ(desktop.size(), Screens::primary()->nativeFrame.size()) << property;
        // Exact colours here, as the desktop picture comes back unchanged; the framed shot below
        // is allowed a small tolerance.
        EXPECT_EQ(desktop.pixelColor(5, 5), kLeft) << property;
        EXPECT_EQ(desktop.pixelColor(desktop.width() - 5, desktop.height() - 5), kRight) << property;

        // 180 × 180 canvas: the picture's middle, left half on the left, right half on the right.
        const QImage framed = ShotOutput::framed(transparentWindow(), 1);
        ASSERT_EQ(framed.size(), QSize(180, 180));
        // Both points lie in the padding at mid-height, 3 pixels from the left and right edges
        // (179 - 3 = 176), clear of the window.
        EXPECT_TRUE(near(framed.pixelColor(3, 90), kLeft)) << property;
        EXPECT_TRUE(near(framed.pixelColor(176, 90), kRight)) << property;
    }
    EXPECT_TRUE(Wallpaper::image().isNull()) << "the picture was withdrawn";
}

TEST(Wallpaper, ChosenFileFirstThenTheDesktopPicture)
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath("chosen.png");
    // The size alone tells the file from the desktop picture.
    QImage file(30, 20, QImage::Format_RGB32);
    file.fill(QColor(10, 170, 40));
    ASSERT_TRUE(file.save(chosen));

    RootPicture picture("_XROOTPMAP_ID");
    ASSERT_TRUE(picture.ok());
    PrefScope prefs;
    prefs.set(PrefKey::wallMode, 1).set(PrefKey::wallPath, chosen);
    EXPECT_EQ(Wallpaper::image().size(), QSize(30, 20));

    prefs.set(PrefKey::wallPath, dir.filePath("gone.png"));
    EXPECT_EQ(Wallpaper::image().pixelColor(5, 5), kLeft) << "a missing file gives the desktop picture";

    // The path names an existing file again, so only the mode can be what rules it out.
    prefs.set(PrefKey::wallMode, 0).set(PrefKey::wallPath, chosen);
    EXPECT_EQ(Wallpaper::image().pixelColor(5, 5), kLeft) << "the file only counts in mode 1";
}
