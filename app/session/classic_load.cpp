#include "classic_load.h"

#include "load_threads.h"
#include "session_controller.h"
#include "session_host.h"

namespace kt::session {

ClassicLoad::ClassicLoad(SessionHost& host, StartLoadThreads startThreads)
    : host_(host), startThreads_(std::move(startThreads)) {}

ClassicLoad::~ClassicLoad() {
    StopThreads();
}

bool ClassicLoad::Start(std::u16string& why) {
    if (!host_.ShowRenderWindow(kRenderCaption, true, &why)) {
        return false;
    }
    threads_ = startThreads_();
    return true;
}

void ClassicLoad::Stop() {
    host_.StopRenderThread();
    StopThreads();
}

int ClassicLoad::RefreshInterval() const {
    return kClassicRefresh;
}

void ClassicLoad::StopThreads() {
    // All are told first, so that they wind down together; each is joined
    // as its last reference goes, after its current cycle.
    for (auto& t : threads_) {
        t->Stop();
    }
    threads_.clear();
}

} // namespace kt::session
