// The video facts helper's lines and its process: what it prints comes back
// whole, and a helper that is missing, fails or hangs gives nothing.
#include "gl_helper.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kt::sysinfo {
namespace {

TEST(FactsHelper, LinesComeBackAsPrinted) {
    HelperFacts full;
    full.gl = GlFacts{"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa",
                      "4.50"};
    full.screen = std::make_pair(1920, 1080);
    const HelperFacts back = ParseHelperFacts(HelperFactsText(full));
    ASSERT_TRUE(back.gl);
    EXPECT_EQ(back.gl->renderer, full.gl->renderer);
    EXPECT_EQ(back.gl->version, full.gl->version);
    EXPECT_EQ(back.gl->shadingLanguage, "4.50");
    EXPECT_EQ(back.screen, full.screen);

    // No context and no real screen: empty lines, nothing made up.
    const HelperFacts none = ParseHelperFacts(HelperFactsText(HelperFacts{}));
    EXPECT_FALSE(none.gl);
    EXPECT_FALSE(none.screen);
    for (const char* text : {"", "r\nv\ns\n0x768\n", "r\nv\ns\n1024x\n", "r\nv\ns\n12x34x5\n"}) {
        EXPECT_FALSE(ParseHelperFacts(text).screen) << text;
    }
}

TEST(FactsHelper, AMissingFailingOrHangingHelperGivesNothing) {
    EXPECT_FALSE(RunFactsHelper("/nonexistent/KTPro"));
    EXPECT_FALSE(RunFactsHelper("/bin/false"));
    // A helper that never answers is killed at the limit: left alone it
    // would end well, after a minute, with empty lines.
    EXPECT_FALSE(RunFactsHelper(KT_HANGING_HELPER, std::chrono::milliseconds(300)));
}

} // namespace
} // namespace kt::sysinfo
