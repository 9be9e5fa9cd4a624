#pragma once

#include "platform/media/PlayerControl.h"

#include <QTimer>

#include <memory>
#include <thread>

class QAudioSink;
class QIODevice;

// The editor's player on our own renderer and mixer. A worker thread keeps the decoders of
// the item open (so a seek back within a group of pictures decodes from the cached key frame
// on), draws the frame due next ahead of time and mixes the sound a little ahead into a
// buffer that the audio device pulls from. The sound device is the clock while it plays; a
// player without sound, or without a device, runs on the monotonic clock. Photos are left
// out of the pictures: the surface draws them over the frame, so it can hide them.
class PreviewPlayer final : public PlayerControl {
    Q_OBJECT
public:
    enum class Sound { play, muted };

    explicit PreviewPlayer(Sound sound = Sound::play, QObject* parent = nullptr);
    ~PreviewPlayer() override;

    void setItem(const MediaComposition& composition) override;
    void clearItem() override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    void seek(double seconds) override;
    double currentTime() const override;
    double duration() const override;
    QImage frame() const override;
    double frameTime() const override;

    // Figures of the current or last run of playing: frames that were due and frames shown.
    struct Counts {
        qint64 due = 0;
        qint64 shown = 0;
    };
    Counts counts() const;
    // Whether the sound device is the clock of this run.
    bool isClockedByAudio() const;
    // The last failure of decoding or mixing, empty when none; the player keeps going.
    QString lastError() const;

    struct Shared;

private:
    void publishAudioClock();
    void startSound();
    void stopSound();
    void deliverFrame(quint64 generation, const QImage& image, double seconds);
    void reachedEnd(quint64 generation);

    Sound m_sound;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    QTimer m_ticker;
    QTimer m_audioClock;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_feed = nullptr;
    double m_position = 0;
    double m_duration = 0;
    double m_fps = 30;
    bool m_playing = false;
    QImage m_frame;
    double m_frameTime = 0;
};
