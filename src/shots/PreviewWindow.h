#pragma once

#include "capture/Shot.h"
#include "shots/PreviewKeys.h"
#include "shots/markup/MarkupCanvas.h"
#include "shots/markup/Tool.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class EditorView;
class QLabel;
class QPushButton;
class QWidget;
class QWindow;
class ToolSegments;

// The mark-up window: the canvas of a shot on top, under it a bar of three rows (the tools
// with undo; colour, backdrop, line weight and arrow head; the status line with save, link
// and copy). It hands the marked-up picture back by copying it, saving it through the save
// dialog, or uploading it with the link put on the clipboard. At most one window is open:
// opening a shot closes the window of the previous one, and its marks are lost. The window
// reads its preferences ("ann.onTop", "ann.dock", "ann.weight", "ann.arrowStyle",
// "ann.rememberBg", "ann.lastBg", "ann.colorNames") when it opens and writes the weight, the
// arrow head and the backdrop as they are chosen. Main thread only; an upload started from the
// window goes on after it closes and still puts the link on the clipboard.
class PreviewWindow : public QObject {
    Q_OBJECT
public:
    PreviewWindow();
    ~PreviewWindow() override;

    // Opens the window for `shot`, closing an open one first.
    virtual void show(const Shot& shot);

    // Asks the user to sign in and runs the retry once the sign-in has succeeded (set by the
    // application); without it a link needs a stored account.
    std::function<void(std::function<void()> retry)> signIn;

    // The open window and its canvas; null while closed.
    QWidget* window() const;
    EditorView* editor() const;
    // The status line's text; empty while closed.
    QString statusText() const;

    // The finished picture: the shot as it was opened (same bitmap and scale) while the canvas
    // has no mark, crop or backdrop, else the canvas flattened onto it at the shot's scale.
    // None while closed, or when the picture cannot be made.
    std::optional<Shot> result() const;

    // The actions. Each first ends a text being typed, so the text is part of the picture.
    // Copy: puts the picture on the clipboard, closes the window and shows "Скопировано"; when
    // the clipboard cannot take it, the window and its marks stay and the status line says so.
    void copyTapped();
    // Save: the save dialog, as a sheet on the window; the window stays open.
    void saveTapped();
    // Link: uploads the picture, after a sign-in when no account is stored.
    void linkTapped();
    void undoTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* toolRow();
    QWidget* styleRow();
    QWidget* actionRow();
    void watchKeys();
    void unwatchKeys();
    bool isTyping() const;
    void perform(PreviewKeys::Action action);
    void commitText();

    void toolChanged(Tool tool);
    void weightChanged(int entry);
    void arrowChanged(int entry);
    void colorChanged(const QColor& color);
    void colorCancelled();
    void backgroundChanged(int index);

    void upload(const QByteArray& png);
    void windowWillClose();

    QPointer<QWidget> m_window;
    QPointer<EditorView> m_editor;
    std::optional<Shot> m_base;
    QPointer<QLabel> m_status;
    QPointer<QPushButton> m_linkButton;
    QPointer<QLabel> m_colorName;
    QPointer<ToolSegments> m_tools;
    QPointer<QWindow> m_keyWindow;
    // The canvas as the colour chooser found it, while the chooser is open.
    std::optional<MarkupCanvas::Checkpoint> m_colorStart;
};
