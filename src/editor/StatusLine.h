#pragma once

#include <QWidget>

// The editor's status line: secondary text on one line, or two when it does not fit, cut in
// the middle only when two lines are not enough either (so a folder named at the end of a
// message stays readable). The whole text is its tool tip.
class StatusLine final : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
