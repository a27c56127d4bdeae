// For C++ callers of KTbattery: a reading snapshot. The C interface in
// KTbattery.h is unchanged by it.
//
// A caller that makes several calls to describe one moment (a window's
// refresh asks for the presence, the status and the charge of each battery,
// then the system's power status) would otherwise have every call open and
// read the same power-supply files again. While a snapshot lives on a
// thread, the KT_* calls made on that thread read each file at most once,
// as a single call does; each call's results are what it would give for the
// state read. When the snapshot ends, the next call reads everything afresh.
//
// Keep it around the calls of one moment only: nothing that waits (a dialog,
// a nested event loop) belongs inside it, or calls made meanwhile would
// describe the past.
#ifndef KTBATTERY_SNAPSHOT_H
#define KTBATTERY_SNAPSHOT_H

#include "KTbattery.h"

#include <memory>

namespace ktb {

class KT_API ReadingSnapshot {
public:
    // Begins a snapshot on this thread; inside another one, it is part of it.
    ReadingSnapshot();
    ~ReadingSnapshot();
    ReadingSnapshot(const ReadingSnapshot&) = delete;
    ReadingSnapshot& operator=(const ReadingSnapshot&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ktb

#endif // KTBATTERY_SNAPSHOT_H
