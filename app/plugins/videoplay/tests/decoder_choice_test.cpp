#include "decoder_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace videoplay {
namespace {

// A machine with exactly these element factories.
class FakeRegistry final : public ElementRegistry {
public:
    explicit FakeRegistry(std::set<std::string> names) : names_(std::move(names)) {}
    bool Has(std::string_view factory) const override {
        return names_.count(std::string(factory)) != 0;
    }

private:
    std::set<std::string> names_;
};

TEST(DecoderChoice, HardwareWhereTheMachineHasItSoftwareOtherwise) {
    struct Case {
        std::set<std::string> machine;
        const char* codec;
        bool allowHardware;
        const char* element;
        bool hardware;
        const char* note; // a part of the note, "" for none
    };
    const Case cases[] = {
        // The va plug-in's decoder before the older vaapi one.
        {{"vah264dec", "vaapih264dec", "avdec_h264"}, "H.264", true, "vah264dec", true, ""},
        {{"vaapih264dec", "avdec_h264"}, "H.264", true, "vaapih264dec", true, ""},
        // This machine: no VA-API at all.
        {{"avdec_h264", "openh264dec"}, "H.264", true, "avdec_h264", false,
         "no VA-API H.264 decoder on this machine (looked for vah264dec, vaapih264dec)"},
        {{"openh264dec"}, "H.264", true, "openh264dec", false, "no VA-API"},
        // A hardware decoder that failed once is not taken again.
        {{"vah264dec", "avdec_h264"}, "H.264", false, "avdec_h264", false, "failed"},
        // A VA-API decoder of another codec does not count.
        {{"vavp9dec", "avdec_h264"}, "H.264", true, "avdec_h264", false, "no VA-API"},
        {{"vavp9dec", "vp9dec"}, "VP9", true, "vavp9dec", true, ""},
        // The VP9 mode here: libvpx's decoder before libav's.
        {{"vp9dec", "avdec_vp9", "vah264dec"}, "VP9", true, "vp9dec", false,
         "no VA-API VP9 decoder on this machine (looked for vavp9dec, vaapivp9dec)"},
        {{"avdec_vp9"}, "VP9", true, "avdec_vp9", false, "no VA-API"},
        // Nothing to decode with.
        {{}, "H.264", true, "", false, "no VA-API"},
        {{"avdec_h264"}, "AV1", true, "", false, ""},
    };
    for (const Case& c : cases) {
        const DecoderChoice d =
            ChooseDecoder(FakeRegistry(c.machine), c.codec, c.allowHardware,
                          c.allowHardware ? "" : "the hardware decoder vah264dec failed");
        SCOPED_TRACE(std::string(c.codec) + " -> " + c.element);
        EXPECT_EQ(d.element, c.element);
        EXPECT_EQ(d.hardware, c.hardware);
        if (*c.note != '\0') {
            EXPECT_NE(d.note.find(c.note), std::string::npos) << d.note;
        }
        if (c.hardware) {
            EXPECT_TRUE(d.note.empty()) << d.note;
        }
    }
}

TEST(DecoderChoice, TheCandidatesNameEveryDecoderOfTheCodecForTheRanks) {
    const DecoderChoice d = ChooseDecoder(FakeRegistry({"avdec_h264"}), "H.264", true);
    EXPECT_EQ(d.candidates,
              (std::vector<std::string>{"vah264dec", "vaapih264dec", "avdec_h264", "openh264dec"}));
    EXPECT_EQ(d.Describe(), "software H.264 (avdec_h264)");
    EXPECT_EQ(ChooseDecoder(FakeRegistry({"vah264dec"}), "H.264", true).Describe(),
              "hardware VA-API H.264 (vah264dec)");
}

} // namespace
} // namespace videoplay
