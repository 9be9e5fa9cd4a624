#pragma once

#include "capture/ScreenLayout.h"
#include "platform/AudioInputs.h"
#include "recording/RecordTarget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class HudIcon;
class HudPanel;
class HudToggle;
class LevelSource;
class MicPicker;
class QLabel;
class QLineEdit;
class QWidget;

// The panel shown before a recording starts: what will be recorded and its size, the four
// recording toggles, the microphone choice, the icons (pin, another area, whole screen,
// settings, layout) and the start buttons. Two layouts, a full one 348 pt wide and a strip
// 84 pt wide ("rec.hudCompact"). Return or keypad Enter starts, Alt with either starts towards
// the editor, Escape cancels; while a size is typed the first such key only commits it.
//
// The panel never starts anything itself: every exit closes it first and then reports through
// one of the callbacks. One object for the whole run; main thread only. Rectangles are in
// desktop coordinates (points, y up).
class RecordHUD : public QObject {
    Q_OBJECT
public:
    RecordHUD();
    ~RecordHUD() override;

    // Show the recording frame around this rectangle, or hide it when there is none.
    std::function<void(std::optional<QRectF> frame)> onFrame;
    // Record this target; `toEditor` asks for the recording to open in the editor afterwards.
    std::function<void(RecordTarget target, bool toEditor)> onStart;
    std::function<void()> onReselect;
    std::function<void()> onCancel;
    std::function<void()> onSettings;
    // Told true when a panel shows and again when its switches change, false when it closes.
    std::function<void(bool shown)> onShown;

    // Closes any open panel, then builds, places and shows one for `target`.
    void show(const RecordTarget& target);
    // Hides the panel and releases what was built for it; ends the microphone level first.
    // Never calls onFrame.
    void close();
    // The frame was resized by the user to `frame`: the target and the size shown follow.
    void resized(const QRectF& frame);

    // The microphone tile's live level; none shows no level. Borrowed: it must outlive the
    // panel or be set back to null first.
    void setLevelSource(LevelSource* source) { m_level = source; }

    // Seams: the screens, a window's frame (desktop coordinates; none when it is gone),
    // whether translucency works, the microphones. Tests describe others.
    std::function<ScreenLayout()> screens;
    std::function<std::optional<QRectF>(quint32 window)> windowFrame;
    std::function<bool()> hasCompositor;
    std::function<QList<AudioInput>()> inputs;
    std::function<std::optional<AudioInput>()> defaultInput;

    // What the panel offers to record; it stays after the panel closes.
    std::optional<RecordTarget> target() const { return m_target; }
    HudPanel* panel() const;
    QLineEdit* widthField() const;
    QLineEdit* heightField() const;
    QLabel* compactSize() const;
    MicPicker* micPicker() const;
    QList<HudToggle*> toggles() const;

    // The actions behind the buttons and keys.
    void start(bool toEditor);
    void cancelTapped();
    void switchLayout();
    void sizeEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QRectF> rectOf(const RecordTarget& target) const;
    QWidget* controlsCard(const RecordTarget& target, const QRectF& rect, bool translucent);
    QWidget* actionsCard(bool translucent);
    QWidget* compactCard(const RecordTarget& target, const QRectF& rect, bool translucent);
    QList<HudToggle*> makeToggles(bool compact);
    MicPicker* makeMicPicker(bool compact);
    QLineEdit* sizeField(double length, bool editable);
    QWidget* sizeBox(QLineEdit* field);
    QList<HudIcon*> makeIcons(const RecordTarget& target, const QRectF& rect);
    void refreshAll();
    void rememberTopLeft();
    void showSize(const QRectF& rect);
    bool isEditing() const;
    void endEditing();
    bool handleKey(QObject* watched, QKeyEvent* key);

    std::unique_ptr<HudPanel> m_panel;
    std::optional<RecordTarget> m_target;
    QPointer<QLineEdit> m_widthField;
    QPointer<QLineEdit> m_heightField;
    QPointer<QLabel> m_compactSize;
    QPointer<MicPicker> m_micPicker;
    QList<QPointer<HudToggle>> m_toggles;
    LevelSource* m_level = nullptr;
    bool m_filtering = false;
};
