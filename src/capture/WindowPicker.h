#pragma once

#include "capture/CaptureError.h"
#include "capture/ScreenLayout.h"
#include "capture/ShareableContent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <functional>

class PickerView;
struct LoupeShot;

// The window-picking overlay: every screen dimmed, the front-most window under the pointer
// outlined with its application and title, and the chosen window handed to the caller.
// A click, Return or Space picks; Esc, a click away from every window, or losing the
// keyboard to another program ends the pick silently. One pick at a time. Main thread only.
class WindowPicker : public QObject {
    Q_OBJECT
public:
    // One window that can be picked.
    struct Item {
        ShareableWindow window;
        QRectF rect;   // its frame in Qt global coordinates (points, y down)
        QString label; // "App — Title", the empty parts left out
    };

    WindowPicker();
    ~WindowPicker() override;

    // Lists the windows and shows the overlays. `onPick` gets the chosen window after every
    // overlay is gone; `onFail` only a window list that could not be read. An empty list
    // beeps and reports nothing. Ignored while a pick is loading or shown.
    void begin(std::function<void(const ShareableWindow&)> onPick, std::function<void(CaptureError)> onFail);
    // Removes every overlay, timer and key watch; reports nothing.
    void finish();

    bool isBusy() const { return m_loading || !m_views.isEmpty(); }
    const QList<QPointer<PickerView>>& views() const { return m_views; }

    // The pickable windows, front-most first: on screen, on the normal layer or one of our
    // kept dialogs, wider and higher than 40. Fails only when the window list cannot be had.
    static QCoro::Task<CaptureResult<QList<Item>>> items();
    // The same choice over a given snapshot: `zOrder` maps a window id to its position in the
    // window system's stacking order (0 = front-most); windows it lacks come last, in the
    // snapshot's order.
    static QList<Item> collect(const ShareableContent& content, const QHash<quint32, qsizetype>& zOrder,
        const QSet<quint32>& dialogs, const ScreenLayout& layout);
    // Positions in the window system's stacking order, front-most first. The snapshot lists
    // its windows in that order.
    static QHash<quint32, qsizetype> zOrder(const ShareableContent& content);
    // "App — Title" without the empty parts.
    static QString labelOf(const ShareableWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(const QList<Item>& items, const QList<LoupeShot>& backdrops,
        std::function<void(const ShareableWindow&)> onPick);
    void pick(const ShareableWindow& window);
    void takeInput(int attempt);
    void focusChanged();
    PickerView* viewUnderPointer() const;

    bool m_loading = false;
    bool m_hadFocus = false;
    QList<QPointer<PickerView>> m_views;
    std::function<void(const ShareableWindow&)> m_onPick;
    QMetaObject::Connection m_focusWatch;
};
