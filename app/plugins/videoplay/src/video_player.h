// The clip in a loop through GStreamer's playbin, its frames handed to the
// user-interface thread at the size of the window that shows them.
//
// The decoder is chosen before the pipeline is built (decoder_choice.h);
// which one playbin really took is read back from the elements it makes.
// When a hardware decoder fails, the player says so and starts again with
// the software one. Everything but the frame hand-over runs on the thread
// that made the player (the user-interface thread); GStreamer's own threads
// only pass frames and bus messages to it.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "decoder_choice.h"

// GStreamer's own tag names, declared here to keep its headers out of ours.
typedef struct _GstElement GstElement; // NOLINT(bugprone-reserved-identifier)
typedef struct _GstMessage GstMessage; // NOLINT(bugprone-reserved-identifier)

namespace videoplay {

// What the clip is, read once playback has begun.
struct ClipFacts {
    std::string codec;     // GStreamer's description, e.g. "H.264 (High Profile)"
    int width = 0;
    int height = 0;
    double framesPerSecond = 0;
    double bitrateMbps = 0; // the file's size over its duration
};

class VideoPlayer {
public:
    using FrameSink = std::function<void(const QImage&)>;
    using Log = std::function<void(const std::string&)>;
    // A fact of the playback: "video decoder" and "clip", once playback has
    // begun, and again after a fall-back to the software decoder.
    using Fact = std::function<void(const std::string& label, const std::string& value)>;

    // `codec` names the clip's codec for the decoder choice ("H.264", "VP9").
    VideoPlayer(std::string clipPath, std::string codec, QSize frameSize, FrameSink sink, Log log,
                Fact fact);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Builds the pipeline and starts playing; false with the reason when
    // GStreamer, the clip or a decoder is missing.
    bool Start(std::string* error);
    void Stop();

    const DecoderChoice& Decoder() const { return choice_; }
    // The decoder element playbin made, empty before it made one.
    std::string DecoderUsed() const;
    const ClipFacts& Facts() const { return facts_; }
    bool HasFacts() const { return factsKnown_; }

    // Frames the sink handed on, frames it dropped as too late, and frames
    // handed on but replaced by a newer one before the window took them.
    std::uint64_t Delivered() const { return delivered_.load(); }
    std::uint64_t SinkDropped() const;
    std::uint64_t Superseded() const { return superseded_.load(); }
    int Loops() const { return loops_; }

private:
    bool Build(bool allowHardware, const std::string& whyNotHardware, std::string* error);
    void Teardown();
    void OnMessage(GstMessage* message);
    void ReadFacts();
    void OnSample(QImage frame);
    void TakeFrame();

    friend struct PlayerCallbacks; // GStreamer's C callbacks

    std::string clip_;
    std::string codec_;
    QSize size_;
    FrameSink sink_;
    Log log_;
    Fact fact_;
    QObject context_; // queued calls from GStreamer's threads die with it

    GstElement* pipeline_ = nullptr;
    GstElement* appsink_ = nullptr;
    DecoderChoice choice_;
    bool fellBack_ = false;
    ClipFacts facts_;
    bool factsKnown_ = false;
    int loops_ = 0;

    mutable std::mutex mutex_; // guards decoderUsed_, decoderElement_, pending_
    std::string decoderUsed_;
    GstElement* decoderElement_ = nullptr;
    QImage pending_;
    bool hasPending_ = false;
    std::atomic<std::uint64_t> delivered_{0};
    std::atomic<std::uint64_t> superseded_{0};
    std::uint64_t droppedBefore_ = 0; // of pipelines torn down by a fall-back
    // Pipelines torn down so far: a bus message carries the count of its
    // own pipeline's time, read on GStreamer's thread.
    std::atomic<std::uint64_t> pipelines_{0};
};

} // namespace videoplay
