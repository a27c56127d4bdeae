// The machine facts that need Qt: the OpenGL strings of a short-lived
// offscreen context and the desktop size, and the program's collection that
// uses them.
#pragma once

#include "collect.h"
#include "gl_helper.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace kt::sysinfo {

// Renderer, version and shading-language version of a short-lived offscreen
// OpenGL context; nullopt when there is no QGuiApplication or no context can
// be made (then the record's GL texts stay empty and the shader versions
// read "0.0").
std::optional<GlFacts> ReadOpenGlFacts();

// The helper's side of RunFactsHelper: writes the OpenGL strings and the
// screen size (none on the offscreen platform) to standard output.
int PrintOpenGlFacts();

// The primary screen's size in pixels; nullopt without a screen.
std::optional<std::pair<int, int>> ReadScreenSize();

// Collects into ProgramState and TotalMemoryBytes with the Qt sources above
// (the OpenGL strings from `openGl`, in this process when empty). Runs on
// the user-interface thread, with a QGuiApplication.
void CollectSystemInfo(std::function<void(const char* text, int percent)> progress = {},
                       std::function<std::optional<GlFacts>()> openGl = {});

} // namespace kt::sysinfo
