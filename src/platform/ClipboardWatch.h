#pragma once

#include <QObject>

#include <memory>

// Counts the changes of the clipboard (the CLIPBOARD selection; PRIMARY is ignored): every
// time a program, this one included, takes the clipboard or its owner goes away, the count
// moves on by one. The counterpart of a pasteboard change count.
//
// Create, use and destroy on the main thread; `changed` arrives there.
class ClipboardWatch : public QObject {
    Q_OBJECT
public:
    // The X11 watch on a connection of its own. One that cannot reach the server or lacks
    // XFixes reports !isWatching() and a count that never moves.
    static std::unique_ptr<ClipboardWatch> create();

    virtual bool isWatching() const = 0;
    // The changes seen so far, after reading what has arrived.
    virtual quint64 changeCount() = 0;
    // Waits for the server to deliver every change it carried out before this call (a
    // clipboard this process has just taken included) and returns the count then.
    virtual quint64 settledCount() = 0;

Q_SIGNALS:
    void changed();
};
