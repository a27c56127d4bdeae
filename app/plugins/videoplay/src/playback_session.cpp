/*
 * Runs one playback session: Start defers to Begin, which embeds a surface in the render window,
 * starts the player on it and then starts the sample timer. Decoded frames go from the player
 * straight to the surface, while the player's lines and facts go to the log. Sample turns running
 * totals into per-interval counts. The log is held by reference and must outlive the session.
 */
#include "playback_session.h"

#include <QPointer>

#include "video_surface.h"

namespace videoplay {

namespace {
constexpr int kSampleMs = 10000; // the program's own sample interval
} // namespace

PlaybackSession::PlaybackSession(const kt::modekit::PluginLog& log, std::string clipPath,
                                 std::string codec)
    : log_(log), clip_(std::move(clipPath)), codec_(std::move(codec)) {}

PlaybackSession::~PlaybackSession() {
    sampleTimer_.stop();
    // The player first: its frames go to the surface.
    player_.reset();
    window_.Release();
}

void PlaybackSession::Start() {
    // The timer is the context object, so a session destroyed before the event loop turns takes
    // the pending Begin with it.
    QTimer::singleShot(0, &sampleTimer_, [this] { Begin(); });
}

void PlaybackSession::Begin() {
    auto* surface = new VideoSurface;
    if (!window_.Embed(surface)) {
        log_.Line("no render window to play in; the session runs without this load");
        return;
    }
    surface_ = surface;
    // Converts logical to device pixels: an 800x600 surface at ratio 1.5 gives 1200x900 frames,
    // which need no further scaling on screen.
    const QSize frameSize = surface->size() * surface->devicePixelRatioF();
    player_ = std::make_unique<VideoPlayer>(
        clip_, codec_, frameSize,
        // The program may delete its render window, and the surface in it,
        // while frames are still on their way.
        [surface = QPointer<VideoSurface>(surface)](const QImage& frame) {
            if (surface) {
                surface->ShowFrame(frame);
            }
        },
        [this](const std::string& line) { log_.Line(line); },
        [this](const std::string& label, const std::string& value) { log_.Fact(label, value); });
    std::string error;
    if (!player_->Start(&error)) {
        log_.Line("cannot play: " + error);
        player_.reset();
        return;
    }
    // Reached only once playback has started, so a session without a load writes no timed samples.
    sampleTimer_.setInterval(kSampleMs);
    QObject::connect(&sampleTimer_, &QTimer::timeout, [this] { Sample(); });
    sampleTimer_.start();
}

std::uint64_t PlaybackSession::Shown() const {
    // surface_ is a raw pointer to something window_ owns, so window_ is asked for its content
    // before the pointer is followed.
    return surface_ != nullptr && window_.Content() != nullptr ? surface_->Shown() : 0;
}

void PlaybackSession::Sample() {
    if (!player_) {
        return;
    }
    ++samples_;
    const std::uint64_t shown = Shown();
    const std::uint64_t late = player_->SinkDropped();
    const std::uint64_t superseded = player_->Superseded();
    // The two losses do not overlap: late frames never leave the sink, superseded ones left it but
    // were replaced before being painted. With totals of 6 and 2 now and lastDropped_ at 5, this
    // sample reports 3 dropped.
    const std::uint64_t dropped = late + superseded;
    log_.Line("sample " + std::to_string(samples_) + ": frames shown " +
              std::to_string(shown - lastShown_) + ", dropped " +
              std::to_string(dropped - lastDropped_) + "; in total shown " +
              std::to_string(shown) + ", dropped " + std::to_string(dropped) + " (late " +
              std::to_string(late) + ", not painted " + std::to_string(superseded) +
              "), loops " + std::to_string(player_->Loops()));
    // The counts of this sample in the run conditions, where the report
    // sums them up.
    log_.Condition("frames shown", std::to_string(shown - lastShown_));
    log_.Condition("frames dropped", std::to_string(dropped - lastDropped_));
    lastShown_ = shown;
    lastDropped_ = dropped;
}

} // namespace videoplay
