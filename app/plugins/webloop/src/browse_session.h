// One session of the "Web browsing" mode: a browser view over the render
// window going through the pages in a loop, and its counts in the session
// log every 10 s.
#pragma once

#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

#include "mode_slot.h"
#include "mode_window.h"
#include "page_loop.h"
#include "plugin_log.h"

class QWebEngineProfile;
class QWebEngineView;

namespace webloop {

class LocalOnly;

struct BrowseCounts {
    std::uint64_t loads = 0;       // pages that finished loading
    std::uint64_t failedLoads = 0; // pages that did not
    std::uint64_t scrolls = 0;     // scroll steps
    std::uint64_t refused = 0;     // requests outside the plug-in's files
};

class BrowseSession final : public kt::modekit::ModeSession {
public:
    // The pages are files of `pagesFolder`; each gets `pageSeconds`.
    BrowseSession(const kt::modekit::PluginLog& log, std::string pagesFolder, int pageSeconds);
    ~BrowseSession() override;

    // At the next turn of the event loop (the session's log exists then):
    // lays the view over the render window and loads the first page.
    void Start() override;

    BrowseCounts Counts() const;
    // The page being shown, e.g. "feed.html".
    const std::string& Shown() const { return shown_; }

    // Writes one sample line now (the timer does so every 10 s).
    void Sample();

private:
    void Begin();
    void Tick();

    const kt::modekit::PluginLog& log_;
    std::string folder_;
    PageLoop loop_;
    kt::modekit::ModeWindow window_;
    QWebEngineProfile* profile_ = nullptr; // owned by the view's page's parent below
    LocalOnly* filter_ = nullptr;          // owned by profile_
    QWebEngineView* view_ = nullptr;       // owned by window_
    std::unique_ptr<QObject> owner_;       // parent of the profile
    QTimer tickTimer_;
    QTimer sampleTimer_;
    long tick_ = 0;
    std::string shown_;
    BrowseCounts counts_;
    BrowseCounts last_;
    int samples_ = 0;
};

} // namespace webloop
