// What the render window, the scene and the throughput test need from the
// session controller. The controller implements it; tests use a recording
// fake. Every call comes on the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kt::render {

class RenderSessionHost {
public:
    virtual ~RenderSessionHost() = default;

    // True while a benchmark session runs.
    virtual bool Benchmarking() const = 0;

    // Ends the running benchmark: deletes the marker, closes the log, stops
    // the threads (the render thread's RunCount becomes 0) and tells the user.
    virtual void AbortBenchmark() = 0;

    // The session's elapsed time in milliseconds (the sampling thread's
    // clock).
    virtual std::uint32_t SessionTime() const = 0;

    // One extra periodic record save (the main window's Timer1 handler), run
    // every ten seconds while the Classic scene draws.
    virtual void SaveRecordNow() = 0;

    // The remaining charge in percent of battery 1 or 2 for the overlay, or
    // nothing when that battery is not present.
    virtual std::optional<float> BatteryCharge(int battery) const = 0;

    // A message box with one OK button: "Unable to find suitable pixel
    // format" (title "Error"), the texture loader's messages (title "BMP
    // Stream Unit"). UTF-8 texts.
    virtual void ShowMessage(std::string_view title, std::string_view text) = 0;
};

} // namespace kt::render
