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
};

// CLOCK_MONOTONIC in ms, low 32 bits.
class SystemTickSource final : public TickSource {
public:
    std::uint32_t NowMs() override;
};

// A clock that only moves when told.
class ManualTickSource final : public TickSource {
public:
    explicit ManualTickSource(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t NowMs() override { return now_; }
    void Advance(std::uint32_t ms) { now_ += ms; }

private:
    std::uint32_t now_;
};

// A duration as H:MM:SS: hours without leading zeros, minutes and seconds
// with two digits (3909000 ms gives "1:05:09").
std::string FormatDuration(std::uint32_t ms);

} // namespace kt::session
