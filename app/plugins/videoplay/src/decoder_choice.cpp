/*
 * Maps a codec name to fixed lists of GStreamer element names and picks the first one the registry
 * has, hardware before software. ChooseDecoder records the whole candidate list, the pick and a
 * reason in one DecoderChoice, and Describe turns that into text for the log. Nothing here calls
 * GStreamer: presence is learnt only through the registry passed in.
 */
#include "decoder_choice.h"

namespace videoplay {
namespace {

// Lives as long as the program, so the two lookups can return a reference to it for an unknown
// codec.
const std::vector<std::string> kNone;

} // namespace

const std::vector<std::string>& HardwareDecoders(std::string_view codec) {
    static const std::vector<std::string> h264 = {"vah264dec", "vaapih264dec"};
    static const std::vector<std::string> vp9 = {"vavp9dec", "vaapivp9dec"};
    // The match is exact and case-sensitive: "h264" gets the empty list.
    return codec == "H.264" ? h264 : codec == "VP9" ? vp9 : kNone;
}

const std::vector<std::string>& SoftwareDecoders(std::string_view codec) {
    static const std::vector<std::string> h264 = {"avdec_h264", "openh264dec"};
    static const std::vector<std::string> vp9 = {"vp9dec", "avdec_vp9"};
    return codec == "H.264" ? h264 : codec == "VP9" ? vp9 : kNone;
}

std::string DecoderChoice::Describe() const {
    if (element.empty()) {
        return "none for " + codec;
    }
    return (hardware ? "hardware VA-API " : "software ") + codec + " (" + element + ")";
}

DecoderChoice ChooseDecoder(const ElementRegistry& registry, std::string_view codec,
                            bool allowHardware, std::string_view whyNotHardware) {
    DecoderChoice choice;
    choice.codec = std::string(codec);
    const auto& hardware = HardwareDecoders(codec);
    const auto& software = SoftwareDecoders(codec);
    choice.candidates = hardware;
    choice.candidates.insert(choice.candidates.end(), software.begin(), software.end());

    bool hardwarePresent = false;
    for (const std::string& name : hardware) {
        if (registry.Has(name)) {
            hardwarePresent = true;
            if (allowHardware) {
                choice.element = name;
                choice.hardware = true;
                return choice;
            }
            // One present hardware decoder is enough to know that hardware was turned off rather
            // than absent.
            break;
        }
    }
    for (const std::string& name : software) {
        if (registry.Has(name)) {
            choice.element = name;
            break;
        }
    }
    // The caller's reason comes first, so a failed hardware decoder is not reported as merely
    // turned off. The note is filled even when no software decoder was found and element stays
    // empty.
    if (!whyNotHardware.empty()) {
        choice.note = std::string(whyNotHardware);
    } else if (!hardwarePresent) {
        std::string looked;
        for (const std::string& name : hardware) {
            looked += (looked.empty() ? "" : ", ") + name;
        }
        choice.note = "no VA-API " + choice.codec + " decoder on this machine (looked for " +
                      looked + ")";
    } else {
        choice.note = "hardware decoding turned off";
    }
    return choice;
}

} // namespace videoplay
