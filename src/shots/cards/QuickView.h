#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class HudIcon;
class QLabel;
class QuickCard;

// The content of a quick-access card: the picture filling it (cropped to fill) on a dark
// rounded face with a thin light border; for a recording its length badge and upload bar;
// with the pointer on it a dark overlay with the card's buttons, a caption naming the button
// under the pointer, and a close button. Mouse: a press and a move of more than 4 points
// drags the card out, a double click opens it. Keys reach the card's perform().
class QuickView : public QWidget {
    Q_OBJECT
public:
    struct Button {
        QString symbol;
        QString tooltip;
        std::function<void()> action;
    };

    QuickView(QuickCard* card, const QImage& picture, QWidget* parent);

    // Builds the hover overlay with `buttons` in a row and the close button.
    void addControls(const QList<Button>& buttons, std::function<void()> close);
    // Adds the length badge of a recording.
    void setBadge(const QString& text);

    bool isHovered() const { return m_hovered; }
    // Sets the hover state by where the pointer is now (after a drag, which sends no
    // pointer events to the view).
    void syncHover();
    QWidget* controls() const { return m_controls; }
    QList<HudIcon*> buttons() const { return m_buttons; }
    HudIcon* closeButton() const { return m_close; }
    QString caption() const;
    const QImage& picture() const { return m_picture; }

    static constexpr int dragDistance = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    void placeControls();

    QPointer<QuickCard> m_card;
    QImage m_picture;
    QString m_badge;
    bool m_hovered = false;
    std::optional<QPoint> m_downAt;
    // The second press of a double click is down; its release opens the card.
    bool m_secondPress = false;
    QWidget* m_controls = nullptr;
    QWidget* m_row = nullptr;
    QLabel* m_caption = nullptr;
    QList<HudIcon*> m_buttons;
    HudIcon* m_close = nullptr;
};
