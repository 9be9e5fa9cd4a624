#pragma once

#include "capture/ModeGrid.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ModeTile;
class QKeyEvent;
class QWidget;

// The mode panel that offers every capture command at once: a dark panel in the middle of
// the screen under the pointer with titled rows of numbered tiles, picked with the mouse, a
// digit, or the arrows and Return; Esc closes it. Picking stores the item's id under
// "aio.last", closes the panel and then runs the item; with "aio.remember" on the panel opens
// on the last pick. It closes unpicked when it stops being the active window, or when it
// cannot become it. Main thread only.
class AllInOne : public QObject {
    Q_OBJECT
public:
    struct Item {
        QString id; // stored under "aio.last" when picked
        QString title;
        QString symbol; // a name of the icon set
        std::function<void()> run;
    };
    struct Section {
        QString title;
        QList<Item> items; // at least one
    };

    AllInOne();
    ~AllInOne() override;

    // Builds the panel on the screen under the pointer, closing one that is shown. Sections
    // without items are left out; nothing is shown without any item or without a screen.
    void show(const QList<Section>& sections);
    // Removes the panel without running anything; safe when nothing is shown.
    void close();

    QWidget* panel() const { return m_panel; }
    const QList<QList<ModeTile*>>& tiles() const { return m_tiles; }
    int row() const { return m_grid.row(); }
    int column() const { return m_grid.column(); }

    // The number a key types, whatever the modifiers: the digit row and the keypad; none
    // for any other key.
    static std::optional<int> digitOf(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle(const QKeyEvent& event);
    void pick(const Item& item);
    void placeSelection();
    void refresh();

    QPointer<QWidget> m_panel;
    QList<Section> m_sections;
    QList<QList<ModeTile*>> m_tiles;
    ModeGrid m_grid;
};
