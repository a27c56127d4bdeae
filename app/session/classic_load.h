// The Classic mode's load: the render window with its render thread, the
// disk thread and the processor threads.
#pragma once

#include <memory>
#include <vector>

#include "session_load.h"

namespace kt::session {

class ClassicLoad final : public SessionLoad {
public:
    ClassicLoad(SessionHost& host, StartLoadThreads startThreads);
    // Tells the threads to stop and joins them; the host is not called, as
    // it may be going too.
    ~ClassicLoad() override;

    bool Start(std::u16string& why) override;
    void Stop() override;
    bool ShowsRenderWindow() const override { return true; }
    int RefreshInterval() const override;

private:
    void StopThreads();

    SessionHost& host_;
    StartLoadThreads startThreads_;
    std::vector<std::shared_ptr<ThreadControl>> threads_;
};

} // namespace kt::session
