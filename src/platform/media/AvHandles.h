#pragma once

#include <QString>

#include <memory>

// Owners for every FFmpeg handle the media layer holds. The library's types are only declared
// here, so this header can sit beside the layer's interfaces; the deleters live in
// AvHandles.cpp with the library's headers. Only files of this folder include it.
struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
struct AVAudioFifo;
struct AVFilterGraph;
struct AVIOContext;
struct AVFilterInOut;
struct AVDictionary;

struct AvInputClose {
    void operator()(AVFormatContext* context) const;
};
// An output context owns its file handle (pb) too: the deleter closes both.
struct AvOutputClose {
    void operator()(AVFormatContext* context) const;
};
struct AvCodecContextFree {
    void operator()(AVCodecContext* context) const;
};
struct AvFrameFree {
    void operator()(AVFrame* frame) const;
};
struct AvPacketFree {
    void operator()(AVPacket* packet) const;
};
struct SwsFree {
    void operator()(SwsContext* context) const;
};
struct SwrFree {
    void operator()(SwrContext* context) const;
};
struct AvAudioFifoFree {
    void operator()(AVAudioFifo* fifo) const;
};
struct AvFilterGraphFree {
    void operator()(AVFilterGraph* graph) const;
};
struct AvFilterInOutFree {
    void operator()(AVFilterInOut* list) const;
};

using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputClose>;
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvOutputClose>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using AvAudioFifoPtr = std::unique_ptr<AVAudioFifo, AvAudioFifoFree>;
using AvFilterGraphPtr = std::unique_ptr<AVFilterGraph, AvFilterGraphFree>;
using AvFilterInOutPtr = std::unique_ptr<AVFilterInOut, AvFilterInOutFree>;

// Options handed to FFmpeg by address (the library may consume or replace them); whatever is
// left is freed with the owner.
class AvOptions {
public:
    AvOptions() = default;
    ~AvOptions();
    AvOptions(const AvOptions&) = delete;
    AvOptions& operator=(const AvOptions&) = delete;

    void set(const char* key, const char* value);
    AVDictionary** slot() { return &dictionary; }

private:
    AVDictionary* dictionary = nullptr;
};

AvFramePtr makeAvFrame();
AvPacketPtr makeAvPacket();

// A short Russian reason for an FFmpeg error code, with the library's own words in brackets
// where we have no translation.
QString avErrorReason(int code);

// The URL FFmpeg gets for a local path: always the file protocol, so a name with a colon is
// never read as another protocol. The first call quiets the library's notes (errors only).
QByteArray avFileUrl(const QString& path);
