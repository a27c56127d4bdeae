// The video facts from a short-lived helper process: the program itself,
// started with kGlFactsOption, makes its OpenGL context, prints what it
// tells and ends, so that the driver's threads and state never stay in the
// process that asked (the main window, or a command-line tool that needs no
// windowing library at all).
#pragma once

#include "collect.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace kt::sysinfo {

inline constexpr const char* kGlFactsOption = "--gl-facts";

// What the helper prints, one a line: renderer, version, shading-language
// version (all empty without a context) and the screen size "WxH" (empty
// without a real screen).
struct HelperFacts {
    std::optional<GlFacts> gl;
    std::optional<std::pair<int, int>> screen;
};

// The helper's four lines read back.
HelperFacts ParseHelperFacts(const std::string& text);
std::string HelperFactsText(const HelperFacts& facts);

// Runs `program kGlFactsOption` with the caller's environment; nullopt when
// it cannot start, fails, or runs past `limit` (it is then killed).
std::optional<HelperFacts>
RunFactsHelper(const std::string& program,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

} // namespace kt::sysinfo
