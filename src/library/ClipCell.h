#pragma once

#include "library/ClipItem.h"
#include "library/StripCell.h"

#include <QIcon>
#include <QImage>

#include <optional>

class ClipboardWindow;

// One card of the clipboard strip, 216 × 196: a header band coloured by kind (the kind, the
// age, the source program's icon, a pin badge), a body drawn per kind (text, link, picture
// or files) and a footer (the size, and the quick-paste number of the first nine cards).
// A double click pastes (plain with the plain modifier); a drag carries the record out as text
// or file locations. Main thread only.
class ClipCell : public StripCell {
    Q_OBJECT
public:
    static constexpr int cardWidth = 216;
    static constexpr int cardHeight = 196;

    ClipCell(const ClipItem& item, std::optional<int> number, ClipboardWindow* owner, QWidget* parent = nullptr);

    const ClipItem& item() const { return m_item; }
    std::optional<int> number() const { return m_number; }
    // A text's length, once counted.
    void setCharacters(qsizetype characters);
    // The thumbnail shown in the picture area (image records and single picture files).
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    // Whether the card has a picture area to fill.
    bool hasPictureArea() const;
    // The header's texts and the footer's, as drawn.
    QString ageText() const { return m_age; }
    QString sizeText() const { return m_size; }
    QString badgeText() const { return m_badge; }
    // The source program's icon in the header (null when none is shown).
    const QIcon& appIcon() const { return m_appIcon; }

    // The data a drag carries (null when there is nothing to carry: a file record without
    // files).
    std::unique_ptr<QMimeData> dragData() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void doubleClicked(QMouseEvent* event) override;
    void dressDrag(QDrag& drag, const QMimeData& data) override;

private:
    // The picture fitted into `box` and centred there, the box's corners rounded.
    void drawPicture(QPainter& painter, const QRectF& box) const;
    QPixmap dragImage(int items) const;

    ClipItem m_item;
    std::optional<int> m_number;
    QImage m_picture;
    QIcon m_appIcon;
    QIcon m_fileIcon;
    QString m_age;
    QString m_size;
    QString m_badge;
    QString m_body;
};
