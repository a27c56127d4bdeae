// The session clock's source: the system tick count in milliseconds,
// CLOCK_MONOTONIC truncated to 32 bits. Differences are taken unsigned, so a
// wrap after 49.7 days loses nothing. Tests inject a fake that they advance
// by hand, so an hour of session runs in no time.
#pragma once

#include <cstdint>
#include <string>

namespace kt::session {

class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t NowMs() = 0;
    // The time the machine has spent suspended since it booted, in ms:
    // CLOCK_BOOTTIME goes on during a suspend, CLOCK_MONOTONIC does not, so
    // a jump of their difference between two readings is a suspend.
    virtual std::int64_t SuspendedMs() { return 0; }
};

// CLOCK_MONOTONIC in ms, low 32 bits.
class SystemTickSource final : public TickSource {
public:
    std::uint32_t NowMs() override;
    std::int64_t SuspendedMs() override;
};

// A clock that only moves when told.
class ManualTickSource final : public TickSource {
public:
    explicit ManualTickSource(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t NowMs() override { return now_; }
    std::int64_t SuspendedMs() override { return suspended_; }
    void Advance(std::uint32_t ms) { now_ += ms; }
    // A suspend of `ms`: the session's clock stands still meanwhile.
    void Suspend(std::int64_t ms) { suspended_ += ms; }

private:
    std::uint32_t now_;
    std::int64_t suspended_ = 0;
};

// A duration as H:MM:SS: hours without leading zeros, minutes and seconds
// with two digits (3909000 ms gives "1:05:09").
std::string FormatDuration(std::uint32_t ms);

} // namespace kt::session
