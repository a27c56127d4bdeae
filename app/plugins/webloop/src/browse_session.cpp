/*
 * Drives a browser view through the page loop with two timers. The 2 s tick asks the loop which
 * step is due and loads a page or scrolls it; the 10 s sample writes the counts to the log. Start
 * only queues Begin, which builds the profile, the filter, the page and the view, and starts the
 * timers once the view is embedded. Until then view_ is null, and Tick and Sample return at once.
 * Load results come back later through loadFinished, into the same counts that Sample reads.
 */
#include "browse_session.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "request_filter.h"

namespace webloop {
namespace {

constexpr int kTickSeconds = 2;   // a reader's scroll step
constexpr int kSampleMs = 10000;  // the program's own sample interval
constexpr int kScrollPixels = 360;

const std::vector<std::string>& Pages() {
    static const std::vector<std::string> pages = {"article.html", "feed.html", "animation.html",
                                                   "video.html"};
    return pages;
}

std::string Counted(std::uint64_t n) {
    return std::to_string(n);
}

} // namespace

BrowseSession::BrowseSession(const kt::modekit::PluginLog& log, std::string pagesFolder,
                             int pageSeconds)
    : log_(log), folder_(std::move(pagesFolder)), loop_(Pages(), pageSeconds, kTickSeconds) {}

BrowseSession::~BrowseSession() {
    tickTimer_.stop();
    sampleTimer_.stop();
    // The view (and its page) before the profile it uses.
    window_.Release();
    // Deletes the profile and, as its child, the filter; both raw pointers dangle from here on.
    owner_.reset();
}

void BrowseSession::Start() {
    // tickTimer_ is the context object: if the session is destroyed before the event loop turns,
    // the queued call is dropped with it.
    QTimer::singleShot(0, &tickTimer_, [this] { Begin(); });
}

void BrowseSession::Begin() {
    owner_ = std::make_unique<QObject>();
    // Nothing is kept on disk between sessions: no cache, no cookies, no
    // history, so every loop costs what a first visit costs.
    profile_ = new QWebEngineProfile(owner_.get());
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    filter_ = new LocalOnly(QString::fromStdString(folder_), profile_);
    // Set before the page gets its first URL, so that the very first request already passes the
    // filter.
    profile_->setUrlRequestInterceptor(filter_);

    auto* view = new QWebEngineView;
    auto* page = new QWebEnginePage(profile_, view);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Nobody clicks during a session, so media must be able to start without it.
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page->settings()->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, true);
    view->setPage(page);
    if (!window_.Embed(view)) {
        log_.Line("no render window to browse in; the session runs without this load");
        return;
    }
    view_ = view;
    QObject::connect(page, &QWebEnginePage::loadFinished, &tickTimer_, [this](bool ok) {
        ++(ok ? counts_.loads : counts_.failedLoads);
        if (!ok) {
            log_.Line("page " + shown_ + " did not load");
        }
    });
    // The time told is the one really used, in whole ticks: 5 s a page gives 5 / 2 = 2 ticks, so 4
    // s.
    const std::string pages = folder_ + ", " + std::to_string(loop_.TicksPerPage() * kTickSeconds) +
                              " s each; every request outside them is refused";
    log_.Line("pages from " + pages);
    log_.Condition("pages", pages);
    QObject::connect(&tickTimer_, &QTimer::timeout, [this] { Tick(); });
    tickTimer_.start(kTickSeconds * 1000);
    QObject::connect(&sampleTimer_, &QTimer::timeout, [this] { Sample(); });
    sampleTimer_.start(kSampleMs);
    // The timer first fires after 2 s; this call loads the first page without that wait.
    Tick();
}

void BrowseSession::Tick() {
    if (view_ == nullptr) {
        return;
    }
    const long tick = tick_++;
    switch (loop_.StepAt(tick)) {
    case Step::Load:
        shown_ = loop_.PageAt(tick);
        view_->setUrl(QUrl::fromLocalFile(QString::fromStdString(folder_ + "/" + shown_)));
        break;
    // At 60 s a page there are 19 of these steps, so up to 19 * 360 = 6840 pixels.
    case Step::Scroll:
        ++counts_.scrolls;
        view_->page()->runJavaScript(
            QStringLiteral("window.scrollBy({top: %1, behavior: 'smooth'});").arg(kScrollPixels));
        break;
    case Step::Read:
    case Step::Pause:
        break;
    }
}

BrowseCounts BrowseSession::Counts() const {
    BrowseCounts c = counts_;
    // The filter keeps this count itself, so it is merged in here and counts_.refused stays 0.
    c.refused = filter_ != nullptr ? filter_->Refused() : 0;
    return c;
}

void BrowseSession::Sample() {
    if (view_ == nullptr) {
        return;
    }
    ++samples_;
    const BrowseCounts c = Counts();
    log_.Line("sample " + std::to_string(samples_) + ": page " + shown_ + ", page loads " +
              Counted(c.loads - last_.loads) + ", scroll steps " + Counted(c.scrolls - last_.scrolls) +
              "; in total page loads " + Counted(c.loads) + " (failed " + Counted(c.failedLoads) +
              "), scroll steps " + Counted(c.scrolls) + ", refused requests " + Counted(c.refused));
    // The counts of this sample in the run conditions, where the report
    // sums them up.
    log_.Condition("page shown", shown_);
    log_.Condition("page loads", Counted(c.loads - last_.loads));
    log_.Condition("scroll steps", Counted(c.scrolls - last_.scrolls));
    // Moved on only after the differences are written: totals of 3 and then 5 loads give 2 for the
    // later sample.
    last_ = c;
}

} // namespace webloop
