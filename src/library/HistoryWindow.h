#pragma once

#include "capture/Shot.h"
#include "library/HistoryItem.h"
#include "library/StripWindow.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class HistoryCell;
class HistoryPanel;

// The capture-history strip: a panel along the bottom of the screen under the pointer with the
// recent screenshots (the capture-history folder), recordings and GIFs (the recordings folder)
// as one row of cards, newest first, filtered by kind with four chips. The selected entry is
// opened, marked up or edited, copied, shown in the file manager, deleted or dragged out.
//
// One lives for the whole run; every show() builds a fresh panel, lists the folders off the
// main thread and fills the row, then makes the missing pictures one at a time, off the main
// thread, in display order. The chosen chip, the last list and the pictures (thumbs()) are
// kept between openings. Main thread only.
class HistoryWindow : public StripWindow {
    Q_OBJECT
public:
    HistoryWindow();
    ~HistoryWindow() override;

    // Opens the strip and gives it the keyboard, or only activates it when it is open.
    virtual void show();
    void close() override;

    // The strip closes itself before it calls any of these.
    std::function<void(Shot)> onOpenShot;
    std::function<void(QString file, double seconds)> onOpenVideo;
    std::function<void(Shot)> onAnnotate;
    std::function<void(QString file)> onEditVideo;

    struct Thumb {
        QImage image;
        std::optional<double> duration;
    };
    // Pictures by file path, for the whole run; an entry goes when its file is deleted here,
    // and the screenshots' entries when the screenshot history is cleared.
    static QHash<QString, Thumb>& thumbs();

    // What the strip reaches outside the process; tests replace them to watch it. Each
    // starts as the real one.
    struct Outside {
        std::function<void(const QStringList&)> reveal;
        std::function<void(const QUrl&)> open;
        std::function<void(const QString&)> openFolder;
        std::function<bool(const QString&)> trash;
        std::function<bool(std::uint32_t)> activate;
    };
    Outside& outside() { return m_outside; }

    // Builds the panel off screen and lists the folders (show() starts with this).
    void prepare();
    HistoryPanel* panel() const;
    // The list the last finished listing gave, and whether a listing is under way.
    const QList<HistoryItem>& items() const { return m_items; }
    bool isListing() const { return m_listing > m_listed; }
    // Whether pictures are still being made for the row.
    bool isMakingPictures() const { return m_picturesRunning; }
    const QList<HistoryCell*>& cells() const { return m_cells; }
    std::optional<HistoryItem::Kind> filter() const { return m_filter; }
    // As a click on a chip: shows only that kind (none: all).
    void setFilter(std::optional<HistoryItem::Kind> kind);

    // Lists the folders off the main thread; the row is filled when the listing arrives and
    // the panel is still there. A later listing always wins over an earlier one.
    void reload();
    // Makes the cards anew from the last list, selects the first and starts the pictures.
    void populate();
    bool handleKey(QKeyEvent* event) override;

    void open(const HistoryItem& item);
    void edit(const HistoryItem& item);
    void copy(const HistoryItem& item);
    void remove(const HistoryItem& item);
    void reveal(const HistoryItem& item);
    // The context menu of an entry, and the menu behind the more button.
    std::unique_ptr<QMenu> menu(const HistoryItem& item);
    std::unique_ptr<QMenu> cellMenu(StripCell* cell) override;
    std::unique_ptr<QMenu> moreMenu() override;
    // Closes the strip, asks, and clears the screenshot history.
    void askClear();

protected:
    bool isChipOn(int chip) const override;
    void chipClicked(int chip) override;
    int cellCount() const override { return int(m_cells.size()); }
    StripCell* cellAt(int index) const override;

private:
    friend struct HistoryTasks;
    void build();
    void dropCard(const QString& path);
    QList<HistoryItem> visible() const;
    std::optional<HistoryItem> current() const;

    Outside m_outside;
    QList<HistoryItem> m_items;
    std::optional<HistoryItem::Kind> m_filter;
    QList<HistoryCell*> m_cells;
    // Numbers of the listings started and of the newest one applied.
    quint64 m_listing = 0;
    quint64 m_listed = 0;
    // Every populate() and close() starts a new generation; a picture task of an older one stops.
    quint64 m_generation = 0;
    bool m_picturesRunning = false;
};
