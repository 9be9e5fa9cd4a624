#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;

// A modal alert of the application: the application's icon, a bold message, an informative
// text under it, an optional accessory (a text field) and the buttons at the bottom right,
// the first one the default and rightmost. Every text is plain text, never markup: typed
// addresses and the service's own words end up in them. Main thread only.
class Alert final : public QDialog {
    Q_OBJECT
public:
    Alert(const QString& message, const QString& informative, const QStringList& buttons);

    // Shown under the informative text; the alert owns it and focuses it when it opens.
    void setAccessory(QWidget* accessory);
    QWidget* accessory() const { return m_accessory; }

    // Brings the application to the front and runs the alert; the index of the chosen button,
    // or -1 when it was closed another way (Escape, the window's close button).
    int run();

    QString message() const;
    QString informativeText() const;
    QStringList buttonTitles() const;
    // Answers as if button `index` had been clicked.
    void choose(int index);

    // Tests: called with every alert once it is on screen, to read and answer it.
    static void setWatcher(std::function<void(Alert&)> watcher);

private:
    QLabel* m_message;
    QLabel* m_informative;
    QWidget* m_accessory = nullptr;
    QList<QPushButton*> m_buttons;
};
