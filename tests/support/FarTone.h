#pragma once

#include <QProcess>
#include <QString>

// A 440-Hz tone on the default output for the object's lifetime, from paplay playing `tone` or
// from the sound server's own module-sine; both ask the output for two seconds of latency.
// `none` plays nothing.
class FarTone {
public:
    enum class Player { none, paplay, sine };

    FarTone(Player player, const QString& tone);
    ~FarTone();
    FarTone(const FarTone&) = delete;
    FarTone& operator=(const FarTone&) = delete;

    bool isPlaying() const;

private:
    Player kind;
    QProcess process;
    QString module;
    bool playing = false;
};
