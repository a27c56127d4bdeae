// The web engine library's one entry: the shared OpenGL context the engine
// draws with is made here, at the first web browsing session, not at the
// program's start.
#include <QOpenGLContext>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <string>

#include "browse_session.h"
#include "engine_link.h"
#include "plugin_log.h"

extern "C" __attribute__((visibility("default"))) kt::modekit::ModeSession*
WebloopMakeBrowseSession(const kt::modekit::PluginLog* log, const char* pagesFolder,
                         int pageSeconds) noexcept {
    if (log == nullptr || pagesFolder == nullptr) {
        return nullptr;
    }
    try {
        // The program does not share its contexts from the start; the
        // engine's own call makes the shared context now (Qt warns that it
        // prefers it before the application) and keeps it to the end.
        if (QOpenGLContext::globalShareContext() == nullptr) {
            QtWebEngineQuick::initialize();
        }
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        if (shared == nullptr || !shared->isValid()) {
            log->Line("no shared OpenGL context for the web engine; the session runs without "
                      "this load");
            return nullptr;
        }
        return new webloop::BrowseSession(*log, pagesFolder, pageSeconds);
    } catch (...) {
        try {
            log->Line("the web engine could not start; the session runs without this load");
        } catch (...) {
        }
        return nullptr;
    }
}
