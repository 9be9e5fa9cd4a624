#pragma once

#include <QString>

#include <optional>

// Speakers that render far ahead, as the default output for the object's lifetime: a null sink
// of their own that no reader of the test desktop keeps at a short latency (scripts/headless
// keeps its own speakers prompt). A program that asks for a large buffer there (paplay,
// module-sine: two seconds) has its sound mixed that far ahead in one round, and a new reader of
// its sound gets nothing until the next round. The desktop's speakers are the default again
// afterwards.
class FarAheadSpeakers {
public:
    FarAheadSpeakers();
    ~FarAheadSpeakers();
    FarAheadSpeakers(const FarAheadSpeakers&) = delete;
    FarAheadSpeakers& operator=(const FarAheadSpeakers&) = delete;

    // Whether they are there and the default output.
    bool isReady() const { return !module.isEmpty(); }
    static QString sinkName() { return QStringLiteral("quobix_far_speakers"); }
    // How far ahead the output has rendered now, in milliseconds (the sound server's latency of
    // the sink); none when it cannot be read.
    std::optional<int> aheadMs() const;
    // Waits, at most `timeoutMs`, for the output to begin a round of at least `atLeastMs`: it has
    // just mixed that much ahead, so a reader that connects now waits about that long for the
    // first sound. The latency seen; none when no such round came.
    std::optional<int> waitForRound(int atLeastMs, int timeoutMs) const;

private:
    QString module;
    QString previous;
};
