// A "Video playback" mode: the program opens its render window at the
// configured resolution (full screen when asked), and the plug-in plays its
// clip in a loop inside it. Escape or closing the window aborts the session
// as in the Classic mode; the program then calls PluginEndBenchmark.
//
// One plug-in library per codec is built from this file (the interface has
// one mode per library): the build names the variant (VIDEOPLAY_NAME, the
// name its log lines carry), its mode (VIDEOPLAY_MODE), codec and clip.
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
constexpr const char* kClipName = VIDEOPLAY_CLIP;

kt::modekit::PluginLog g_log;

} // namespace

extern "C" {

KT_PLUGIN_EXPORT void GetPluginInfo(TPluginInfo* Info) {
    if (Info == nullptr) {
        return;
    }
    Info->Name = VIDEOPLAY_MODE " plug-in " VIDEOPLAY_VERSION;
    Info->HasMode = 1;
    Info->HasInfoPanel = 0;
    Info->ModeName = VIDEOPLAY_MODE;
    Info->PanelName = "";
    Info->UsesRenderWindow = 1;
}

KT_PLUGIN_EXPORT void InitPlugin(void* HostModule) {
    g_log.Init(HostModule, VIDEOPLAY_NAME, kVersion);
    kt::modekit::EndModeSessionWithTheApplication();
}

KT_PLUGIN_EXPORT void PluginAfterStart(std::uintptr_t) {}

KT_PLUGIN_EXPORT void PluginStartBenchmark(void) {
    kt::modekit::BeginModeSession([] {
        const std::string folder =
            kt::modekit::LibraryFolder(reinterpret_cast<const void*>(&GetPluginInfo));
        return std::make_unique<videoplay::PlaybackSession>(g_log, folder + "/" + kClipName,
                                                            VIDEOPLAY_CODEC);
    });
}

KT_PLUGIN_EXPORT void PluginEndBenchmark(void) {
    kt::modekit::EndModeSession();
}

KT_PLUGIN_EXPORT void PluginDrawInfo(void) {}

} // extern "C"
