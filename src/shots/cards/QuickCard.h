#pragma once

#include "shots/cards/QuickContent.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <cstdint>
#include <optional>

class QuickAccess;
class QuickPanel;
class QuickView;

// One quick-access card: a small floating panel showing a finished shot or recording until
// the user acts on it or it closes by itself. The picture fills the card; with the pointer
// on it a dark overlay offers the card's buttons, and the card's keys are grabbed (only
// then, and by one card at a time). It can be dragged out as a file and opened with a double
// click. Its owner stacks, places and closes it; a closed card is not reused. Main thread
// only; every delayed path holds the card weakly.
class QuickCard : public QObject {
    Q_OBJECT
public:
    // Builds the hidden panel at `size` (points) and arms the auto-close.
    QuickCard(QuickContent content, const QImage& picture, QSize size, QuickAccess* owner);
    ~QuickCard() override;

    const QuickContent& content() const { return m_content; }
    QuickPanel* window() const { return m_window; }
    QuickView* view() const { return m_view; }

    bool isHovered() const;
    bool isDragging() const { return m_dragging; }
    bool isUploading() const { return m_uploading; }
    bool isGifRunning() const { return m_gifRunning; }
    const QUrl& link() const { return m_link; }
    // Shown on the card when it could not save the shot before closing by itself.
    const QString& notice() const { return m_notice; }

    // Actions of both kinds of card.
    void copyContent();
    void open();
    // Closes the card through its owner unless a drag is running.
    void dismiss();

    // Actions of a shot card; nothing on a recording card.
    // Saves the way "quick.saveAsk" says, or the other way when `otherWay`.
    void save(bool otherWay = false);
    void annotate();
    void upload();
    void pin();

    // Actions of a recording card; nothing on a shot card.
    void reveal();
    void editVideo();
    void makeGIF();
    void uploadVideo();

    // Runs the card's action for a key (position code and stored modifier bits, Ctrl for the
    // command key); whether the key belongs to this kind of card.
    bool perform(std::uint32_t keyCode, std::uint32_t modifiers);

    // The auto-close: arm() starts the wait again by "quick.autoClose" and "quick.interval";
    // expire() is what happens when it ends.
    void arm();
    void expire();
    // Stops the wait (the card is closing).
    void disarm();

    // The card's keys as global grabs while the pointer rests on it.
    void takeKeys();
    void releaseKeys();
    // The card that holds the keys, or nullptr.
    static QuickCard* keyed();

    // The upload bar of a recording card: none hides it, a fraction is limited to 0…1.
    void setProgress(std::optional<double> fraction);
    std::optional<double> progress() const { return m_progress; }

    // Closed by its owner: true from the close on, while the card fades out.
    bool isClosed() const { return m_closed; }
    void markClosed();

    // Starts dragging the card out as a file (blocks until the drop, as drags do).
    void beginDrag();
    // What the pointer carries in a drag: a shot's own picture at its size in points (its
    // device pixel ratio is the shot's scale); a recording's card picture at the card's size.
    QPixmap dragImage() const;

    // The pointer came onto the card or left it (from the view).
    void setHovered(bool hovered);

private:
    void buildControls();
    std::optional<QString> dragFile();
    void dragEnded(bool accepted, bool optionHeld);
    bool saveBeforeExpiry();
    void finishUpload(std::optional<QUrl> link);
    void askSignIn();
    static QCoro::Task<> uploadVideoTask(QPointer<QuickCard> card, QString file, double duration);
    static QCoro::Task<> makeGifTask(QPointer<QuickCard> card, QString file);

    QuickContent m_content;
    QPointer<QuickAccess> m_owner;
    bool m_closed = false;
    QuickPanel* m_window;
    QuickView* m_view;
    std::uint64_t m_armed = 0; // the wait that counts; older ones do nothing
    std::optional<double> m_progress;
    bool m_uploading = false;
    bool m_gifRunning = false;
    bool m_dragging = false;
    QUrl m_link;
    QString m_notice;
    QString m_heldCopy; // the shot's temporary copy this card holds for dragging out
};
