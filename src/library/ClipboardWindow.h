#pragma once

#include "library/ClipItem.h"
#include "library/ClipPanel.h"
#include "library/ClipVisible.h"
#include "library/StripWindow.h"
#include "platform/FrontWindow.h"
#include "platform/PasteKey.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ClipCell;

// The clipboard strip: a panel along the bottom of the screen under the pointer through which
// the user searches the clipboard history, picks a record and pastes it into the window that
// was in front when the strip opened. One lives for the whole run; every show() builds a fresh
// panel and every close() lets it go, keeping only the chosen kind chip.
//
// Pasting writes the record to the clipboard, closes the strip, brings the remembered window
// back and, 0.15 s later and once no modifier key is held, types Ctrl+V into it (XTEST); into
// a terminal the key that terminal pastes with instead (Ctrl+Shift+V; Shift+Insert in xterm,
// with the record made the primary selection too, which that key pastes). With "clip.target"
// other than 0 it only copies. Main thread only.
class ClipboardWindow : public StripWindow {
    Q_OBJECT
public:
    ClipboardWindow();
    ~ClipboardWindow() override;

    // Opens the strip and gives it the keyboard, or only activates it when it is open.
    virtual void show();
    void close() override;

    // Opens the settings on the clipboard page; the strip calls it after closing itself.
    std::function<void()> onSettings;

    // Asks whether to clear the history and clears it, pinned records aside.
    static void askClear();
    // Decoded thumbnails by record id, for the whole run; never written to disk.
    static QHash<QString, QImage>& thumbs();

    // What the strip reaches outside the process; tests replace them to watch it.
    // Each starts as the real one.
    struct Outside {
        std::function<std::optional<FrontWindow::Info>()> frontWindow;
        std::function<bool(std::uint32_t)> activate;
        std::function<bool()> canPress;
        std::function<bool()> modifiersHeld;
        std::function<bool(PasteKey)> pressPaste;
        std::function<void(const QStringList&)> reveal;
        std::function<void(const QUrl&)> open;
    };
    Outside& outside() { return m_outside; }

    // Builds the panel with its cards (show() starts with this); off screen until show().
    void prepare();
    ClipPanel* panel() const { return static_cast<ClipPanel*>(stripPanel()); }
    const QList<ClipCell*>& cells() const { return m_cells; }
    ClipVisible::Filter filter() const { return m_filter; }
    // The window a paste goes to, chosen by the last show(); none when our own was in front.
    const std::optional<FrontWindow::Info>& target() const { return m_target; }
    // Fills the row anew: keeps record `keep` selected when it is still shown, else the card
    // at `at` (clamped), else the first card with the row scrolled to its start. While the
    // strip is on screen, the cards of about one screenful (and any to select) are made at
    // once and the rest right after the strip has been painted with them.
    void populate(const std::optional<QString>& keep, std::optional<int> at);
    // Cards still to be made after the next paint.
    qsizetype cardsWaiting() const { return m_waiting.size(); }
    bool handleKey(QKeyEvent* event) override;

    void paste(const ClipItem& item, bool plain);
    void copy(const ClipItem& item);
    void reveal(const ClipItem& item);
    // The context menu of a card's record, and the menu behind the more button.
    std::unique_ptr<QMenu> menu(const ClipItem& item);
    std::unique_ptr<QMenu> cellMenu(StripCell* cell) override;
    std::unique_ptr<QMenu> moreMenu() override;

    // Whether a keystroke is waiting to be typed into the target.
    bool isPastePending() const { return m_pastePending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool isChipOn(int chip) const override;
    void chipClicked(int chip) override;
    int cellCount() const override { return int(m_cells.size()); }
    StripCell* cellAt(int index) const override;

private:
    friend struct ClipThumbnails;
    void build();
    void ensurePanel();
    void activatePanel(int attemptsLeft);
    void removeRecord(const ClipItem& item);
    void pressWhenReleased(qint64 deadlineMs, PasteKey key);
    QList<ClipItem> visible() const;
    void addCells(const QList<ClipItem>& items);
    void makeWaitingCards(quint64 generation);
    void loadThumbnails(qsizetype from, quint64 generation);
    std::optional<ClipItem> current() const;

    Outside m_outside;
    std::optional<FrontWindow::Info> m_target;
    ClipVisible::Filter m_filter = ClipVisible::Filter::all;
    QList<ClipCell*> m_cells;
    // Records whose cards come once the strip has been painted.
    QList<ClipItem> m_waiting;
    // Every populate() and close() starts a new generation; a thumbnail loader of an older one stops.
    quint64 m_generation = 0;
    QMetaObject::Connection m_observer;
    // Text lengths counted for cards shown now.
    QMetaObject::Connection m_counted;
    bool m_pastePending = false;
};
