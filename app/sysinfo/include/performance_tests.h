// The four performance scores of the information window's Bench button:
// disk, memory (through KTBench), processor, and the graphics test, which
// the OpenGL throughput test runs and finishes on its own.
#pragma once

#include "program_state.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kt {
class FileOps;
}

namespace kt::sysinfo {

// A test measured in 0 ms counts as 1 ms: the score of a test too fast for
// the clock is large, never infinite.
std::uint32_t DiskScore(std::uint32_t ms);                              // 33,000,000 / ms
std::uint32_t ProcessorScore(std::uint32_t clockMhz, std::uint32_t ms); // clock / ms * 33,000

// The memory test library's entries; KTBenchLibrary() gives the real ones.
struct MemoryBench {
    std::uint16_t (*testsNumber)();
    std::uint16_t (*testString)(std::uint16_t test, std::uint8_t* name);
    void (*beginTest)(std::uint16_t test);
    std::int32_t (*score)();
};
MemoryBench KTBenchLibrary();

struct PerformanceEnvironment {
    // The wait dialog: shown and repainted, its value (0..100) and caption
    // (UTF-8) set and repainted at each step, and closed.
    std::function<void()> showDialog;
    std::function<void(int progress, const std::string& caption)> setProgress;
    std::function<void()> closeDialog;
    // The pause after the dialog is shown; unset: the thread sleeps.
    std::function<void(std::uint32_t ms)> sleepMs;
    // The system tick count in ms (32 bits, differences taken unsigned);
    // unset: CLOCK_MONOTONIC.
    std::function<std::uint32_t()> tickMs;
    // The language texts _PERF_HDD, _PERF_CPU and _PERF_VIDEO (UTF-8).
    std::string hddCaption = "HDD";
    std::string cpuCaption = "CPU";
    std::string videoCaption = "Video";
    MemoryBench memory = KTBenchLibrary(); // all four entries must be set
    // The disk test's scratch files: a mkstemp template for a prefix
    // (default: kt::paths::ScratchTemplate, the writable root), created and
    // written through `files`.
    std::function<std::string(std::string_view prefix)> scratchTemplate;
    FileOps* files = nullptr; // nullptr: the real system calls
    // The processor loop's last round (the design's 50,000); only tests
    // shorten it.
    std::uint32_t processorLastRound = 50000;
    // Starts the graphics test once the render settings are set: creates the
    // render window and the throughput test, which later stores GPUMarks,
    // closes the window and runs `finished`: the dialog's reset (value 0,
    // empty caption) and close through setProgress and closeDialog, after
    // which the caller shows the new scores. A test that cannot start runs
    // `finished` at once. Unset: the dialog is reset and closed at once and
    // GPUMarks keeps its value.
    std::function<void(const std::function<void()>& finished)> graphicsTest;
};

struct PerformanceOutcome {
    bool ok = true;
    std::string error; // UTF-8, for the error box, when !ok
};

// Runs the disk, memory and processor tests on the calling thread, storing
// HDDMarks, RAMMarks and CPUMarks as each ends, then sets RenderMode to
// "800x600x32" and FullScreen to 0 and starts the graphics test. A disk
// error ends the run: the scores stored before stay, the later tests do not
// run, the dialog is closed and the error is returned.
PerformanceOutcome RunPerformanceTests(TProgramState& state, const PerformanceEnvironment& env);

// The disk test alone: the 751 growing lines written as a whole file and
// line by line to two unique scratch files, read back and deleted; returns
// the milliseconds or an error.
struct DiskTestResult {
    bool ok = false;
    std::uint32_t ms = 0;
    std::string error;
};
DiskTestResult RunDiskTest(const PerformanceEnvironment& env);

} // namespace kt::sysinfo
