// The "Video playback" mode: the program opens its render window at the
// configured resolution (full screen when asked), and the plug-in plays its
// clip in a loop inside it. Escape or closing the window aborts the session
// as in the Classic mode; the program then calls PluginEndBenchmark.
#include <cstdint>
#include <memory>
#include <string>

#include <QCoreApplication>

#include "KTplugin.h"
#include "playback_session.h"
#include "plugin_dir.h"
#include "plugin_log.h"

namespace {

constexpr const char* kVersion = VIDEOPLAY_VERSION;
constexpr const char* kClipName = "loop-1080p30-h264.mp4";

kt::modekit::PluginLog g_log;
std::unique_ptr<videoplay::PlaybackSession> g_session;

} // namespace

extern "C" {

KT_PLUGIN_EXPORT void GetPluginInfo(TPluginInfo* Info) {
    if (Info == nullptr) {
        return;
    }
    Info->Name = "Video playback plug-in " VIDEOPLAY_VERSION;
    Info->HasMode = 1;
    Info->HasInfoPanel = 0;
    Info->ModeName = "Video playback";
    Info->PanelName = "";
    Info->UsesRenderWindow = 1;
}

KT_PLUGIN_EXPORT void InitPlugin(void* HostModule) {
    g_log.Init(HostModule, "videoplay", kVersion);
    // A session still running when the program ends (its main window was
    // closed) is ended while Qt is still whole, not by the library's static
    // destructors after it.
    qAddPostRoutine([] { g_session.reset(); });
}

KT_PLUGIN_EXPORT void PluginAfterStart(std::uintptr_t) {}

KT_PLUGIN_EXPORT void PluginStartBenchmark(void) {
    try {
        g_session.reset();
        const std::string folder =
            kt::modekit::LibraryFolder(reinterpret_cast<const void*>(&GetPluginInfo));
        g_session = std::make_unique<videoplay::PlaybackSession>(g_log, folder + "/" + kClipName);
        g_session->Start();
    } catch (...) {
        // Nothing may unwind into the host's C caller; the session runs on
        // without this load.
        g_session.reset();
    }
}

KT_PLUGIN_EXPORT void PluginEndBenchmark(void) {
    try {
        g_session.reset();
    } catch (...) {
    }
}

KT_PLUGIN_EXPORT void PluginDrawInfo(void) {}

} // extern "C"
