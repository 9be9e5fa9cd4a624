#include "platform/SystemSound.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include <utility>

namespace {

// Lets a sound's player go once the sound has played or failed. Connected by the signals'
// names: Qt Multimedia loads with the first sound (it is linked to load on first call), and
// naming its signals as member pointers would need its meta-object at launch.
class PlayerEnd : public QObject {
    Q_OBJECT
public:
    explicit PlayerEnd(QMediaPlayer* player)
        : QObject(player)
        , player(player)
    {
        connect(player, SIGNAL(playbackStateChanged(QMediaPlayer::PlaybackState)), this, SLOT(stateChanged()));
        connect(player, SIGNAL(errorOccurred(QMediaPlayer::Error, QString)), this, SLOT(failed()));
    }

private Q_SLOTS:
    void stateChanged()
    {
        if (player->playbackState() == QMediaPlayer::StoppedState)
            player->deleteLater();
    }
    void failed() { player->deleteLater(); }

private:
    QMediaPlayer* player;
};

std::function<void()> gReplacement;
std::function<void(const QString&)> gPlayReplacement;

const QString kThemeFolder = QStringLiteral("/usr/share/sounds/freedesktop/stereo/");

// The names the settings offer, each to the theme event that sounds closest to it.
const std::pair<const char*, const char*> kSounds[] = {
    {"Tink", "message"},
    {"Pop", "bell"},
    {"Glass", "complete"},
    {"Ping", "dialog-information"},
    {"Purr", "message-new-instant"},
    {"Bottle", "window-attention"},
    {"Funk", "dialog-warning"},
    {"Hero", "service-login"},
    {"Morse", "phone-outgoing-busy"},
    {"Submarine", "power-plug"},
};

// Qt Multimedia's FFmpeg backend decodes the theme's Ogg Vorbis files on its own; the
// GStreamer backend needs plugins the desktop may lack and then fails hard. The choice is made
// once per process, when multimedia is first used, so it is set before main() runs; a choice
// made in the environment stays.
void preferFfmpegBackend()
{
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
Q_CONSTRUCTOR_FUNCTION(preferFfmpegBackend)

} // namespace

namespace SystemSound {

bool gSilenced = false;

void setSilenced(bool silenced)
{
    gSilenced = silenced;
}

bool isSilenced()
{
    return gSilenced;
}

void beep()
{
    if (gSilenced)
        return;
    if (gReplacement)
        gReplacement();
    else
        QApplication::beep();
}

void setBeepReplacement(std::function<void()> replacement)
{
    gReplacement = std::move(replacement);
}

std::optional<QString> fileOf(const QString& name)
{
    for (const auto& [sound, event] : kSounds) {
        if (name != QLatin1String(sound))
            continue;
        const QString file = kThemeFolder + QLatin1String(event) + QStringLiteral(".oga");
        if (!QFileInfo(file).isFile())
            return std::nullopt;
        return file;
    }
    return std::nullopt;
}

void play(const QString& name)
{
    const std::optional<QString> file = fileOf(name);
    if (!file || gSilenced)
        return;
    if (gPlayReplacement) {
        gPlayReplacement(*file);
        return;
    }
    // Each sound gets its own player, gone once the sound has played or failed.
    auto* player = new QMediaPlayer(qApp);
    auto* output = new QAudioOutput(player);
    player->setAudioOutput(output);
    new PlayerEnd(player);
    player->setSource(QUrl::fromLocalFile(*file));
    player->play();
}

void setPlayReplacement(std::function<void(const QString&)> replacement)
{
    gPlayReplacement = std::move(replacement);
}

} // namespace SystemSound

#include "SystemSound.moc"
