#pragma once

#include "app/base/SharedInstance.h"

#include <QObject>

// The clipboard history store: polls the clipboard and keeps the index under
// Application Support. One per process.
class ClipStore : public QObject {
    Q_OBJECT
public:
    static ClipStore& shared() { return SharedInstance<ClipStore>::get(); }
    static void setShared(ClipStore* replacement) { SharedInstance<ClipStore>::replace(replacement); }

    // Loads the index and starts polling; a second call does nothing.
    virtual void start() {}
    // Writes a pending save of the index at once.
    virtual void flush() {}
};
