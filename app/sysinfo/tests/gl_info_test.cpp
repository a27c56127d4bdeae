// The OpenGL strings and the screen size from a real (virtual) display, and
// the program's collection into the state record. Runs under xvfb-run.
#include "gl_info.h"

#include "kt/counted_string.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace kt::sysinfo {
namespace {

TEST(OpenGlFacts, ShortLivedContextGivesTheStrings) {
    const std::optional<GlFacts> gl = ReadOpenGlFacts();
    ASSERT_TRUE(gl) << "no OpenGL context on this display";
    EXPECT_FALSE(gl->renderer.empty());
    EXPECT_FALSE(gl->version.empty());
    // Mesa's software renderer offers shaders: the version is not "0.0".
    EXPECT_NE(ShaderVersionText(gl->shadingLanguage), "0.0") << gl->shadingLanguage;
    // A second context after the first is gone works the same.
    EXPECT_EQ(ReadOpenGlFacts()->renderer, gl->renderer);
}

TEST(OpenGlFacts, ProgramCollectionFillsProgramState) {
    TProgramState state{};
    std::uint64_t trueMemory = 0;
    std::vector<int> percents;
    CollectSystemInfo(state, trueMemory, [&](const char*, int p) { percents.push_back(p); });
    EXPECT_NE(kt::ReadCounted(state.GLRenderer), "");
    const auto screen = ReadScreenSize();
    ASSERT_TRUE(screen);
    EXPECT_EQ(kt::ReadCounted(state.ScreenResolution),
              std::to_string(screen->first) + "x" + std::to_string(screen->second));
    EXPECT_EQ(percents, (std::vector<int>{40, 50, 60, 70, 80}));
}

// A display without OpenGL (CTest runs this on Qt's minimal platform, which
// has none): no facts, and the collection names no renderer and no shader
// version instead of making them up.
TEST(NoOpenGl, NoFactsAndNothingMadeUp) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("minimal"));
    EXPECT_FALSE(ReadOpenGlFacts());
    TProgramState state{};
    std::uint64_t trueMemory = 0;
    CollectSystemInfo(state, trueMemory, [](const char*, int) {});
    EXPECT_EQ(kt::ReadCounted(state.GLRenderer), "");
    EXPECT_EQ(kt::ReadCounted(state.GLVersion), "");
    EXPECT_EQ(kt::ReadCounted(state.PixelShaderVersion), "0.0");
}

} // namespace
} // namespace kt::sysinfo

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
