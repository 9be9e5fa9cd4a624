#pragma once

#include "platform/media/PlayerControl.h"

#include <QTimer>

#include <memory>
#include <thread>

class PlayerClock;
class QThread;
class SoundOutput;
class SoundRing;

// The editor's player on our own renderer and mixer. Three threads work for it: the sound
// device's own (it plays what is queued and reports how far it has played), a mixing thread
// that keeps a few hundred milliseconds of sound queued ahead, and a picture thread that keeps
// the decoders of the item open (so a seek back within a group of pictures decodes from the
// cached key frame on) and draws the frame due next ahead of time. The sound the device has
// played is the clock; the picture follows it, dropping or repeating frames. A device that does
// not start or stands holds the picture half a second at most; then the picture runs on and
// the sound joins it where it is. A player without sound, or without a device, runs on the
// monotonic clock. No call waits for the sound device's thread. Photos are left out of the
// pictures: the surface draws them over the frame, so it can hide them.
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

    // What the sound went through since the player was made.
    struct SoundFigures {
        int underflows = 0;       // the device ran dry and went on
        int restarts = 0;         // the stream was opened again
        int lost = 0;             // no device: the picture ran on alone
        int opened = 0;           // streams opened
        qint64 starvedFrames = 0; // silence in this run because the mixing fell behind
    };
    SoundFigures soundFigures() const;
    // For tests: the device's feed, the opening of its next stream, or the mixing, is held
    // up for `ms` once.
    void stallSoundFeed(int ms);
    void stallSoundOpening(int ms);
    void stallSoundMixing(int ms);

    struct Shared;
    struct Mixing;

private:
    void startSound(double seconds);
    void stopSound();
    void deliverFrame(quint64 generation, const QImage& image, double seconds);
    void reachedEnd(quint64 generation);

    Sound m_sound;
    std::shared_ptr<PlayerClock> m_clock;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<SoundRing> m_ring;
    std::shared_ptr<Mixing> m_mixing;
    std::shared_ptr<const MediaComposition> m_item;
    std::thread m_worker;
    std::thread m_mixer;
    QThread* m_soundThread = nullptr;
    SoundOutput* m_output = nullptr;
    QTimer m_ticker;
    double m_position = 0;
    double m_duration = 0;
    bool m_playing = false;
    QImage m_frame;
    double m_frameTime = 0;
};
