#include "page_loop.h"

#include <algorithm>

namespace webloop {

PageLoop::PageLoop(std::vector<std::string> pages, int pageSeconds, int tickSeconds)
    : pages_(std::move(pages)),
      ticks_(std::max(1, tickSeconds > 0 ? pageSeconds / tickSeconds : 1)) {
    if (pages_.empty()) {
        pages_.push_back("");
    }
}

Step PageLoop::StepAt(long tick) const {
    const long t = tick % ticks_;
    if (t == 0) {
        return Step::Load;
    }
    // The first tenth is read at the top, the page is scrolled until three
    // quarters of its time are over, and the rest is a pause.
    const long read = std::max(1, ticks_ / 10);
    const long scrollEnd = std::max(read + 1, long(ticks_) * 3 / 4);
    if (t < read) {
        return Step::Read;
    }
    return t < scrollEnd ? Step::Scroll : Step::Pause;
}

const std::string& PageLoop::PageAt(long tick) const {
    return pages_[static_cast<std::size_t>(tick / ticks_) % pages_.size()];
}

} // namespace webloop
