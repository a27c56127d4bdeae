// The browsing loop: every page gets the same fixed time, cut into ticks of
// a few seconds. A page is loaded, read at the top for a moment, scrolled
// down a step at a time as a reader goes through it, and then left to stand
// before the next page comes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace webloop {

enum class Step { Load, Read, Scroll, Pause };

class PageLoop {
public:
    // `pageSeconds` per page, a tick every `tickSeconds`; the loop starts on
    // pages[0]. At least one tick per page.
    PageLoop(std::vector<std::string> pages, int pageSeconds, int tickSeconds);

    // What tick number `tick` (from 0) of the whole loop does, and on which
    // page.
    Step StepAt(long tick) const;
    const std::string& PageAt(long tick) const;
    int TicksPerPage() const { return ticks_; }

private:
    std::vector<std::string> pages_;
    int ticks_;
};

} // namespace webloop
