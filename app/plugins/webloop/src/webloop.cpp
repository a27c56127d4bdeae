// The "Web browsing" mode: the program opens its render window at the
// configured resolution (full screen when asked), and the plug-in shows its
// own pages inside it in a fixed loop. Escape or closing the window aborts
// the session as in the Classic mode; the program then calls
// PluginEndBenchmark. The web engine itself is in webloop.engine beside this
// library, loaded at the first web browsing session.
#include <dlfcn.h>
#include <unistd.h>

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "KTplugin.h"
#include "mode_slot.h"
#include "engine_libraries.h"
#include "engine_link.h"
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

// This library's folder, where its pages and its engine are.
const std::string& OwnFolder() {
    static const std::string folder =
        kt::modekit::LibraryFolder(reinterpret_cast<const void*>(&PageSeconds));
    return folder;
}

// The engine library beside this one, loaded at the first session and kept
// (its threads must not outlive its code); nullptr, said in the log, when
// it cannot be loaded.
webloop::MakeBrowseSession EngineEntry(const std::string& folder) {
    static webloop::MakeBrowseSession entry = nullptr;
    if (entry != nullptr) {
        return entry;
    }
    const std::string path = folder + "/" + webloop::kEngineFile;
    void* engine = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (engine == nullptr) {
        const char* why = ::dlerror();
        g_log.Line("the web engine cannot be loaded (" + std::string(why ? why : path) +
                   "); the session runs without this load");
        return nullptr;
    }
    entry = reinterpret_cast<webloop::MakeBrowseSession>(::dlsym(engine, webloop::kEngineEntry));
    if (entry == nullptr) {
        g_log.Line(path + " has no " + webloop::kEngineEntry + "; the session runs without this load");
    }
    return entry;
}

// The session as the program begins it. The engine is loaded and the
// browsing session made at the next turn of the event loop, when the
// session's log exists to tell the user what kept the load away.
class EngineSession final : public kt::modekit::ModeSession {
public:
    void Start() override {
        QTimer::singleShot(0, &turn_, [this] {
            try {
                Begin();
            } catch (...) {
                browse_.reset(); // the program's session runs on without this load
            }
        });
    }

private:
    void Begin() {
        const std::string& folder = OwnFolder();
        const webloop::MakeBrowseSession make = EngineEntry(folder);
        if (make == nullptr) {
            return;
        }
        const std::string pages = folder + "/pages";
        browse_.reset(make(&g_log, pages.c_str(), PageSeconds()));
        if (browse_) {
            browse_->Start();
        }
    }

    QObject turn_;
    std::unique_ptr<kt::modekit::ModeSession> browse_; // goes before turn_
};

} // namespace

extern "C" {

KT_PLUGIN_EXPORT void GetPluginInfo(TPluginInfo* Info) {
    if (Info == nullptr) {
        return;
    }
    // Without the engine's libraries the mode is not offered, and the name
    // says which one is missing (the program lists its plug-ins' names).
    static const std::string missing = webloop::FirstMissingLibrary(
        {WEBLOOP_ENGINE_LIBRARIES},
        webloop::EngineLibraryFolders(OwnFolder()));
    static const std::string name =
        "Web browsing plug-in " WEBLOOP_VERSION +
        (missing.empty() ? std::string() : " (not offered: " + missing + " is missing)");
    Info->Name = name.c_str();
    Info->HasMode = missing.empty() ? 1 : 0;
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
    kt::modekit::BeginModeSession([] { return std::make_unique<EngineSession>(); });
}

KT_PLUGIN_EXPORT void PluginEndBenchmark(void) {
    kt::modekit::EndModeSession();
}

KT_PLUGIN_EXPORT void PluginDrawInfo(void) {}

} // extern "C"
