#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <utility>

// Another program on the test's X server that owns the clipboard from a window of its own,
// with a chosen WM_CLASS and, when given, _GTK_APPLICATION_ID: it offers chosen types with
// chosen data (small enough for one property) and answers requests on a thread of its own.
class ClipboardOwner {
public:
    ClipboardOwner(const QByteArray& instance, const QByteArray& className, const QByteArray& gtkApplicationId = {});
    ~ClipboardOwner();

    bool isReady() const;
    // Maps the window and has the window manager activate it; true once the root window's
    // _NET_ACTIVE_WINDOW names it.
    bool activate();
    // Takes the clipboard offering `offers` (type, data) besides TARGETS; true once the
    // server names this window as the owner.
    bool own(const QList<std::pair<QByteArray, QByteArray>>& offers);
    // A hung owner takes requests and never answers them.
    void setHung(bool hung);
    // Data requests answered so far (TARGETS aside).
    int served() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
