#pragma once

#include "platform/AudioInputs.h"
#include "settings/SettingsPage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

class AccountBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class SettingsPanel;
class SideItem;

// The one settings window: a sidebar with the account box and the eleven pages, the page's
// headline and a scrolling column of preference rows. Every control writes its preference
// at the moment it changes; a page is built afresh from the stored preferences whenever it
// is opened or refilled. The window is built on the first show() and only hidden when
// closed; the current page survives closing. While the window is open a 1.5-second timer
// watches the cloud account, so a sign-in or sign-out made elsewhere reaches the account box
// (and the cloud page) within one period. The recording page is built again when a microphone
// comes or goes while it shows. Main thread only.
class SettingsWindow : public QObject {
    Q_OBJECT
public:
    // What the window asks of the application; each does nothing until the shell sets it.
    struct Actions {
        std::function<void()> hotkeysChanged = [] {};
        std::function<void(bool)> suspendHotkeys = [](bool) {};
        std::function<void()> menuIconChanged = [] {};
        std::function<void()> signIn = [] {};
        std::function<void()> signOut = [] {};
    };

    // A cell of the after-capture table: a switch bound to the Bool preference `key`, or a
    // dash where the action does not apply.
    struct Cell {
        std::optional<QString> key;
        static Cell of(const QString& key) { return {key}; }
        static Cell none() { return {}; }
    };

    SettingsWindow();
    ~SettingsWindow() override;

    // Opens on `page` (the current page when none), floating above other windows when
    // `onTop`, and activates the application.
    virtual void show(std::optional<SettingsPage> page, bool onTop);
    virtual void setActions(Actions replacement) { actions = std::move(replacement); }
    Actions actions;

    // Switches to `page`: a recording shortcut field ends unchanged, the search is cleared,
    // the page is built and shown from its top.
    void open(SettingsPage page);
    // Rebuilds the current page in place, keeping the scroll position.
    void refill();
    // The views of a page, top to bottom (none for the pages built elsewhere later).
    QList<QWidget*> content(SettingsPage page);

    // "<email>|<true while a sign-in waits for its link>".
    static QString currentCloudState();

    // Seams, each with the real behaviour: the folder chooser (a window-modal dialog that
    // calls back with the chosen folder, never on cancel), the image chooser, and the
    // opener of web pages.
    std::function<void(QWidget* parent, std::function<void(const QString&)> done)> chooseFolderWith;
    std::function<std::optional<QUrl>()> chooseImage;
    std::function<void(const QUrl&)> openUrl;
    // Whether key presses in other programs can be watched, asked after the key overlay is
    // turned on; and whether keys can be typed into other programs (a paste), asked by the
    // clipboard page. On X11 neither shows a request: the answer is the X server's.
    std::function<bool()> askKeysTrust;
    std::function<bool()> pasteTrusted;
    // The chooser of programs to ignore: a window-modal list of the installed programs that
    // calls back with the chosen desktop-file ids, in the order chosen, never on cancel.
    std::function<void(QWidget* parent, std::function<void(const QStringList&)> done)> chooseApps;
    // Asks whether to clear the clipboard history and clears it.
    std::function<void()> askClearClipboard;
    // The program AI clients are to start.
    std::function<QString()> executablePath;
    // Writes the bridge's entry into the configuration of the AI client named `client`
    // ("Claude Desktop", "Cursor", "Antigravity", "Kimi", "Codex"); the error's text for the
    // user when it fails. Set by the application; while it is unset a connection fails with a
    // message saying so.
    std::function<std::optional<QString>(const QString& client)> connectClient;

    // For whoever looks the window over.
    QWidget* window() const;
    SettingsPage page() const { return m_page; }
    QString search() const { return m_search; }
    bool isOnTop() const { return m_onTop; }
    bool isWatchingCloud() const { return m_cloudTimer.isActive(); }
    SideItem* sideItemOf(SettingsPage page) const;
    AccountBox* accountBox() const { return m_account; }
    QLabel* headline() const { return m_headline; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The page column.
    QWidget* column() const { return m_column; }

private:
    void build();
    void fill();
    void refreshAccount();
    void cloudTick();
    void microphonesChanged();
    void windowWillClose();
    void endRecordingField();

    // The pages.
    QList<QWidget*> general();
    QList<QWidget*> shortcuts();
    QList<QWidget*> quick();
    QList<QWidget*> cloud();
    QList<QWidget*> wallpaper();
    QList<QWidget*> shots();
    QList<QWidget*> recording();
    QList<QWidget*> annotate();
    QList<QWidget*> clipboard();
    QWidget* keepSlider();
    QList<QWidget*> ignoredApps();
    void addIgnoredApp();
    QList<QWidget*> advanced();
    QList<QWidget*> about();
    QWidget* nameFormatRow();
    QList<QWidget*> aiRows();
    void connectAgent(const QString& name, const QString& restart);
    void copyAgentCommand();
    QWidget* hideIconsControl();
    QWidget* loginRow();
    QWidget* exportRow();
    void chooseFolder();
    QWidget* afterTable();
    void fillShortcuts();
    QWidget* windowBackground();
    void openSite();

    // The after-capture table's header, cells and rows.
    static QWidget* header(const QString& text);
    static QWidget* cell(const Cell& cell);
    static QWidget* afterRow(const QString& title, const QList<QWidget*>& cells);

    QPointer<SettingsPanel> m_window;
    SettingsPage m_page = SettingsPage::general;
    std::map<SettingsPage, SideItem*> m_items;
    QLabel* m_headline = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_stack = nullptr;
    AccountBox* m_account = nullptr;
    QString m_cloudState;
    QTimer m_cloudTimer;
    QString m_search;
    // Kept across builds of the shortcuts page, so the search field keeps its focus while
    // only the list below it changes.
    QPointer<QWidget> m_shortcutList;
    // The microphones the recording page was last built with.
    QList<AudioInput> m_microphones;
    bool m_onTop = false;
};
