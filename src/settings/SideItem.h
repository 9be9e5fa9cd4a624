#pragma once

#include "app/controls/HoverControl.h"
#include "settings/SettingsPage.h"

// One row of the settings sidebar, 30 high: the page's symbol in white on a 22 × 22 tile of
// the page's colour, then the page's title. Behind it the soft accent while selected, else
// the hover grey under the pointer. A click runs onClick.
class SideItem : public HoverControl {
    Q_OBJECT
public:
    explicit SideItem(SettingsPage page, QWidget* parent = nullptr);

    SettingsPage page() const { return m_page; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsPage m_page;
    bool m_selected = false;
};
