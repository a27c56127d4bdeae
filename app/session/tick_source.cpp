#include "tick_source.h"

#include <cstdio>
#include <ctime>

namespace kt::session {

std::uint32_t SystemTickSource::NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::int64_t SystemTickSource::SuspendedMs() {
    timespec boot{};
    timespec mono{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    ::clock_gettime(CLOCK_MONOTONIC, &mono);
    const auto ms = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    return ms(boot) - ms(mono);
}

std::string FormatDuration(std::uint32_t ms) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%u:%02u:%02u", ms / 3600000u, (ms / 60000u) % 60u,
                        (ms / 1000u) % 60u);
    return text;
}

} // namespace kt::session
