// Which decoder plays the clip: the machine's hardware decoder through
// VA-API where GStreamer offers one for the codec, else a software decoder.
// Pure logic over the names of the elements that GStreamer has, so that a
// test can hand it any machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace videoplay {

// The element factories present on the machine.
class ElementRegistry {
public:
    virtual ~ElementRegistry() = default;
    virtual bool Has(std::string_view factory) const = 0;
};

struct DecoderChoice {
    std::string codec;   // "H.264", "VP9"
    std::string element; // factory name; empty when nothing can decode the codec
    bool hardware = false;
    // Every candidate of the codec, hardware ones first, for the ranks that
    // make playbin take `element` and leave the others.
    std::vector<std::string> candidates;
    // For the log: "hardware VA-API H.264 (vah264dec)", "software H.264
    // (avdec_h264)", and why it is not hardware when it is not.
    std::string Describe() const;
    std::string note;
};

// The hardware decoders of a codec in order of preference (the va plug-in's
// before the older vaapi one), then the software ones.
const std::vector<std::string>& HardwareDecoders(std::string_view codec);
const std::vector<std::string>& SoftwareDecoders(std::string_view codec);

// The first hardware decoder present when `allowHardware`, else the first
// software one. `note` says why the choice is software: no VA-API decoder on
// the machine, hardware turned off, or the hardware decoder failed.
DecoderChoice ChooseDecoder(const ElementRegistry& registry, std::string_view codec,
                            bool allowHardware, std::string_view whyNotHardware = {});

} // namespace videoplay
