// The "Web browsing" mode: the program opens its render window at the
// configured resolution (full screen when asked), and the plug-in shows its
// own pages inside it in a fixed loop. Escape or closing the window aborts
// the session as in the Classic mode; the program then calls
// PluginEndBenchmark.
#include <unistd.h>

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "KTplugin.h"
#include "mode_slot.h"
#include "browse_session.h"
#include "plugin_dir.h"
#include "plugin_log.h"

namespace {

constexpr int kPageSeconds = 60;

kt::modekit::PluginLog g_log;

// KTPRO_WEBLOOP_SECONDS shortens the time per page for a quick look (and
// the tests); the loop's results are comparable only at the default.
int PageSeconds() {
    const char* text = std::getenv("KTPRO_WEBLOOP_SECONDS");
    if (text == nullptr) {
        return kPageSeconds;
    }
    const long seconds = std::strtol(text, nullptr, 10);
    return seconds >= 4 && seconds <= 3600 ? static_cast<int>(seconds) : kPageSeconds;
}

} // namespace

extern "C" {

KT_PLUGIN_EXPORT void GetPluginInfo(TPluginInfo* Info) {
    if (Info == nullptr) {
        return;
    }
    Info->Name = "Web browsing plug-in " WEBLOOP_VERSION;
    Info->HasMode = 1;
    Info->HasInfoPanel = 0;
    Info->ModeName = "Web browsing";
    Info->PanelName = "";
    Info->UsesRenderWindow = 1;
}

KT_PLUGIN_EXPORT void InitPlugin(void* HostModule) {
    g_log.Init(HostModule, "webloop", WEBLOOP_VERSION);
    kt::modekit::EndModeSessionWithTheApplication();
    // The engine's sandbox cannot start as root; Qt's documented switch
    // turns it off there, and only there. A user's run keeps it.
    // Qt's own environment calls hold a lock that the engine's readers share.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

KT_PLUGIN_EXPORT void PluginAfterStart(std::uintptr_t) {}

KT_PLUGIN_EXPORT void PluginStartBenchmark(void) {
    kt::modekit::BeginModeSession([] {
        const std::string folder =
            kt::modekit::LibraryFolder(reinterpret_cast<const void*>(&GetPluginInfo)) + "/pages";
        return std::make_unique<webloop::BrowseSession>(g_log, folder, PageSeconds());
    });
}

KT_PLUGIN_EXPORT void PluginEndBenchmark(void) {
    kt::modekit::EndModeSession();
}

KT_PLUGIN_EXPORT void PluginDrawInfo(void) {}

} // extern "C"
