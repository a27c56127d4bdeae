// The "Video playback" mode: the program opens its render window at the
// configured resolution (full screen when asked), and the plug-in plays its
// clip in a loop inside it. Escape or closing the window aborts the session
// as in the Classic mode; the program then calls PluginEndBenchmark.
#include <cstdint>
#include <memory>
#include <string>

#include "KTplugin.h"
#include "mode_slot.h"
#include "playback_session.h"
#include "plugin_dir.h"
#include "plugin_log.h"

namespace {

constexpr const char* kVersion = VIDEOPLAY_VERSION;
constexpr const char* kClipName = "loop-1080p30-h264.mp4";

kt::modekit::PluginLog g_log;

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
    kt::modekit::EndModeSessionWithTheApplication();
}

KT_PLUGIN_EXPORT void PluginAfterStart(std::uintptr_t) {}

KT_PLUGIN_EXPORT void PluginStartBenchmark(void) {
    kt::modekit::BeginModeSession([] {
        const std::string folder =
            kt::modekit::LibraryFolder(reinterpret_cast<const void*>(&GetPluginInfo));
        return std::make_unique<videoplay::PlaybackSession>(g_log, folder + "/" + kClipName);
    });
}

KT_PLUGIN_EXPORT void PluginEndBenchmark(void) {
    kt::modekit::EndModeSession();
}

KT_PLUGIN_EXPORT void PluginDrawInfo(void) {}

} // extern "C"
