#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <optional>

// The picture of one pin, fitted into the view with its aspect kept, with rounded corners
// and an optional thin border. A left-button drag anywhere on it moves its window: through
// the window manager where it offers that, else by following the pointer ourselves.
class PinView : public QWidget {
    Q_OBJECT
public:
    struct Style {
        bool rounded = true;
        bool bordered = false;
    };

    PinView(const QImage& image, Style style, QWidget* parent = nullptr);

    static constexpr qreal cornerRadius = 8;

    Style style() const { return m_style; }
    // The corner radius in use: cornerRadius when rounded, else 0.
    qreal radius() const { return m_style.rounded ? cornerRadius : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    Style m_style;
    // Where the pointer grabbed the window, relative to its top-left corner, while we move it
    // ourselves.
    std::optional<QPoint> m_grab;
};
