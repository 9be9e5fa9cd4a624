#include "platform/media/AudioMixer.h"

#include "platform/media/AvAudioDecoder.h"
#include "platform/media/MediaTime.h"

#include <algorithm>
#include <map>
#include <vector>

struct AudioMixer::State {
    struct Track {
        CompositionAudioTrack description;
        std::map<std::pair<int, int>, std::unique_ptr<AvAudioDecoder>> decoders;
        int activePiece = -1;
        qint64 nextFrame = -1; // the timeline frame the active decoder reads next
    };
    MediaComposition composition;
    std::vector<Track> tracks;
    qint64 position = 0;
    std::vector<float> left;
    std::vector<float> right;

    Result<AvAudioDecoder*, MediaError> decoder(Track& track, const CompositionPiece& piece);
};

Result<AvAudioDecoder*, MediaError> AudioMixer::State::decoder(Track& track, const CompositionPiece& piece)
{
    std::unique_ptr<AvAudioDecoder>& slot = track.decoders[{piece.source, piece.stream}];
    if (!slot) {
        if (piece.source < 0 || piece.source >= composition.sources.size())
            return MediaError::failed(QStringLiteral("нет источника звука"));
        Result<std::unique_ptr<AvAudioDecoder>, MediaError> opened
            = AvAudioDecoder::open(composition.sources[piece.source].path, piece.stream, rateHz, channels);
        if (!opened.ok())
            return opened.error();
        slot = std::move(opened).value();
    }
    return slot.get();
}

AudioMixer::AudioMixer(MediaComposition composition)
    : state(std::make_unique<State>())
{
    state->composition = std::move(composition);
    for (const CompositionAudioTrack& track : state->composition.audio) {
        State::Track t;
        t.description = track;
        if (track.tap)
            track.tap->prepare(rateHz, true);
        state->tracks.push_back(std::move(t));
    }
}

AudioMixer::~AudioMixer() = default;

void AudioMixer::seek(qint64 ticks)
{
    seekFrame(ticks * framesPerTick);
}

void AudioMixer::seekFrame(qint64 frame)
{
    state->position = frame;
    for (State::Track& track : state->tracks)
        track.activePiece = -1;
}

qint64 AudioMixer::position() const
{
    return state->position;
}

Result<bool, MediaError> AudioMixer::mix(float* left, float* right, int frames)
{
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    const qint64 from = state->position;
    const qint64 to = from + frames;
    state->left.resize(size_t(frames));
    state->right.resize(size_t(frames));
    for (State::Track& track : state->tracks) {
        bool touched = false;
        const QList<CompositionPiece>& pieces = track.description.pieces;
        for (int i = 0; i < pieces.size(); ++i) {
            const CompositionPiece& piece = pieces[i];
            const qint64 pieceFrom = piece.atTicks * framesPerTick;
            const qint64 pieceTo = (piece.atTicks + piece.lengthTicks) * framesPerTick;
            const qint64 a = std::max(from, pieceFrom);
            const qint64 b = std::min(to, pieceTo);
            if (a >= b)
                continue;
            if (!touched) {
                std::fill(state->left.begin(), state->left.end(), 0.0f);
                std::fill(state->right.begin(), state->right.end(), 0.0f);
                touched = true;
            }
            Result<AvAudioDecoder*, MediaError> decoder = state->decoder(track, piece);
            if (!decoder.ok())
                return decoder.error();
            if (track.activePiece != i || track.nextFrame != a) {
                const double sourceSec = MediaTime::seconds(piece.sourceTicks) + double(a - pieceFrom) / rateHz;
                Result<bool, MediaError> sought = decoder.value()->seek(sourceSec);
                if (!sought.ok())
                    return sought.error();
                track.activePiece = i;
            }
            float* planes[2] = {state->left.data() + (a - from), state->right.data() + (a - from)};
            Result<int, MediaError> read = decoder.value()->read(planes, int(b - a));
            if (!read.ok())
                return read.error();
            track.nextFrame = b;
        }
        if (!touched && !track.description.tap)
            continue;
        if (!touched) {
            std::fill(state->left.begin(), state->left.end(), 0.0f);
            std::fill(state->right.begin(), state->right.end(), 0.0f);
        }
        if (track.description.tap) {
            const QList<AudioTapBuffer> buffers {
                {state->left.data(), 1, qsizetype(frames * sizeof(float))},
                {state->right.data(), 1, qsizetype(frames * sizeof(float))},
            };
            track.description.tap->process(buffers, frames, double(from) / rateHz);
        }
        for (int f = 0; f < frames; ++f) {
            left[f] += state->left[size_t(f)];
            right[f] += state->right[size_t(f)];
        }
    }
    state->position = to;
    return true;
}
