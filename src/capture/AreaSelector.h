#pragma once

#include "capture/LoupeShot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EscapeWatch;
class SelectionView;

// The one area-selection overlay: it covers every screen with a dimmed window in which the
// user drags out a rectangle, and reports exactly one of onSelect (the rectangle in desktop
// coordinates, cut to its screen) or onCancel (Escape, a click without a drag, a rectangle
// under 4 pt). Escape cancels from anywhere while a selection shows: typed into any window of
// ours, or into another program (the key still reaches that program); a route's key hook sees
// it first, wherever it was typed, and keeps the selection when it takes the key. Only one
// selection runs at a time. Main thread only.
class AreaSelector : public QObject {
    Q_OBJECT
public:
    using SelectHandler = std::function<void(QRectF)>;
    using CancelHandler = std::function<void()>;
    // A route's extra keys (position codes); true when it took the key.
    using KeyHandler = std::function<bool(quint16)>;

    AreaSelector();
    ~AreaSelector() override;

    // Starts a selection over `frozen` pictures of the screens (they feed the loupe when
    // "cross.loupe" is on), or over the live screens when absent (their pictures are taken
    // first for the loupe, and without a compositing manager also to stand under the
    // dimming). False, with neither callback ever called, when a selection already shows or
    // is being prepared (it is brought to the front instead) or when there is no screen: the
    // caller then undoes what it laid out for this selection. With `instantHide` a finished
    // selection vanishes at once instead of fading out.
    bool begin(
        std::optional<QList<LoupeShot>> frozen, bool instantHide, SelectHandler onSelect, CancelHandler onCancel = {});

    // Raises the showing selection and gives the keyboard to the window under the pointer.
    void bringToFront();

    bool isBusy() const { return !views.isEmpty() || preparing; }
    bool isPreparing() const { return preparing; }
    // The overlay windows of the showing selection, one per screen in screen order.
    QList<SelectionView*> windows() const;

    // A one-line hint on the screen under the pointer; kept for the next selection when none
    // shows. Cleared when a selection ends.
    std::optional<QString> hint() const { return m_hint; }
    void setHint(std::optional<QString> text);
    // Offered every key typed while the selection shows, Control combinations excepted,
    // before the selector looks at it (Escape included). Cleared when a selection ends.
    void setOnKey(KeyHandler handler) { onKey = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(const QList<LoupeShot>& loupe, const QList<LoupeShot>& backdrops, SelectHandler onSelect,
        CancelHandler onCancel);
    void viewFinished(SelectionView* view, QRectF rect, const SelectHandler& onSelect);
    void cancel();
    void finish(bool instant);
    void hideWindows(const QList<QPointer<SelectionView>>& list, bool instant);

    QList<QPointer<SelectionView>> views;
    CancelHandler onCancel;
    KeyHandler onKey;
    std::optional<QString> m_hint;
    bool preparing = false;
    bool instantHide = false;
    bool watchingKeys = false;
    std::unique_ptr<EscapeWatch> escapeWatch;
    std::optional<quint32> watchedEscape; // the server time of the last Escape the watch handled
    std::optional<quint32> windowEscape;  // the server time of the last Escape one of our windows handled
};
