#pragma once

#include <QList>
#include <QRect>
#include <QUrl>

#include <memory>

// Another program's bare drop target on the test's X server, speaking the XDND protocol itself
// on its own connection and thread (so it answers while the dragging side runs its own event
// loop): it accepts every drag that offers "text/uri-list" with the copy action, and at the
// drop fetches the list, answers that the drop is done, and keeps the addresses. It does not
// read the files; a test reads them when it likes, as a program that uploads later would.
// Its window is mapped at `geometry` (USPosition) at once and goes with the object.
class XdndTarget {
public:
    explicit XdndTarget(QRect geometry);
    ~XdndTarget();

    // Its X id; 0 when the server could not be reached.
    std::uint32_t window() const;
    // The addresses of the drops so far, each drop's in order. Any thread.
    QList<QUrl> dropped() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
