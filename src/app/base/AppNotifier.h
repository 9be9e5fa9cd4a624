#pragma once

#include <QObject>

// The application's broadcasts, as signals of one object that lives for the process.
// Main thread only.
class AppNotifier : public QObject {
    Q_OBJECT
public:
    static AppNotifier& shared();

Q_SIGNALS:
    // "QuobixHotkeysChanged": a stored shortcut was changed or cleared through a shortcut
    // field.
    void hotkeysChanged();
    // "QuobixClipsChanged": the clipboard history changed (a record came, went, moved or
    // was pinned).
    void clipsChanged();

private:
    AppNotifier() = default;
};
