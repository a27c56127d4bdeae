// A stand-in for a machine's VA-API decoder that fails, registered in this
// process's GStreamer under the hardware decoder's name: it takes its codec
// as the real one does and fails on the first frame, as a broken driver
// would.
#pragma once

#include <string>

namespace videoplay::testing {

class FakeHardwareDecoder {
public:
    // Registers the element `name` (e.g. "vah264dec") that takes `caps`
    // (e.g. "video/x-h264"); GStreamer is started if it was not.
    FakeHardwareDecoder(const std::string& name, const std::string& caps);
    // Takes it out of the registry again, so that later tests see the
    // machine as it is.
    ~FakeHardwareDecoder();
    FakeHardwareDecoder(const FakeHardwareDecoder&) = delete;
    FakeHardwareDecoder& operator=(const FakeHardwareDecoder&) = delete;

private:
    std::string name_;
};

} // namespace videoplay::testing
