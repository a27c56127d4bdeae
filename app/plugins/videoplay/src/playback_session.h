// One session of a "Video playback" mode: the video surface over the
// render window, the player, and the per-sample lines in the session log.
#pragma once

#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

#include "mode_slot.h"
#include "mode_window.h"
#include "plugin_log.h"
#include "video_player.h"

namespace videoplay {

class VideoSurface;

class PlaybackSession final : public kt::modekit::ModeSession {
public:
    // Lines go to `log`; the 10-s samples start with Start. `codec` names
    // the clip's codec for the decoder choice ("H.264", "VP9").
    PlaybackSession(const kt::modekit::PluginLog& log, std::string clipPath, std::string codec);
    ~PlaybackSession() override;

    // At the next turn of the event loop, when the program has made the
    // session's log: shows the surface over the render window and starts
    // the loop. Without a render window, or when the clip cannot be played,
    // a line in the log says so and the session goes on without this load.
    void Start() override;

    const VideoPlayer* Player() const { return player_.get(); }
    std::uint64_t Shown() const;

    // Writes one sample line now (the timer does so every 10 s).
    void Sample();

private:
    void Begin();

    const kt::modekit::PluginLog& log_;
    std::string clip_;
    std::string codec_;
    kt::modekit::ModeWindow window_;
    VideoSurface* surface_ = nullptr; // owned by window_
    std::unique_ptr<VideoPlayer> player_;
    QTimer sampleTimer_;
    int samples_ = 0;
    std::uint64_t lastShown_ = 0;
    std::uint64_t lastDropped_ = 0;
};

} // namespace videoplay
