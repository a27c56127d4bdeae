// The options window's rules as tables, without a window: the graph width
// while typing and on leaving the box, the stored width's stand-in, the
// typed mode text and the controls each mode shows.
#include <gtest/gtest.h>

#include "options_model.h"

namespace kt::ui {
namespace {

TEST(OptionsModel, GraphWidthWhileTypingAndOnLeaving) {
    const OptionsModel model([] { return 750; });
    struct Case {
        const char* text;
        std::optional<std::uint16_t> typing;  // nothing: the stored width goes back into the box
        std::optional<std::uint16_t> leaving; // nothing: the same, when the box is left
    };
    const Case cases[] = {
        {"800", 800, 800},
        {"21", 21, 21},
        {"70000", 4464, 4464}, // kept in 16 bits
        {"-1", 65535, 65535},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"12x", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt}, // beyond 32 bits
        {"1", 750, std::nullopt},                    // on the way to "150"
        {"20", 750, std::nullopt},
        {"65556", 750, std::nullopt}, // 20 in 16 bits
        {"65557", 21, 21},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(model.WidthWhileTyping(text), c.typing) << c.text;
        EXPECT_EQ(model.WidthOnLeaving(text), c.leaving) << c.text;
    }
}

TEST(OptionsModel, AStoredWidthTooNarrowToPlotGivesTheDefault) {
    struct Case {
        std::int32_t stored;
        const char* box;
        std::uint16_t narrowTyped; // what "3" counts as while typing
    };
    const Case cases[] = {
        {750, "750", 750},    {21, "21", 21}, {5, "600", 600}, {65536, "600", 600}, // 0 in 16 bits
        {65557, "65557", 21},
    };
    for (const Case& c : cases) {
        const OptionsModel model([&] { return c.stored; });
        EXPECT_EQ(model.StoredWidthText(), QString::fromLatin1(c.box)) << c.stored;
        EXPECT_EQ(model.WidthWhileTyping(QStringLiteral("3")), c.narrowTyped) << c.stored;
    }
    // The stored width is read afresh: OK stores a new one.
    std::int32_t stored = 700;
    const OptionsModel model([&] { return stored; });
    EXPECT_EQ(model.StoredWidthText(), QStringLiteral("700"));
    stored = 900;
    EXPECT_EQ(model.StoredWidthText(), QStringLiteral("900"));
}

TEST(OptionsModel, TypedModeTextNamesAnEntryOrNothing) {
    const QStringList entries = {QStringLiteral("Classic"), QStringLiteral("Reader's test"),
                                 QStringLiteral("Idle"), QStringLiteral("Plug"),
                                 QStringLiteral("Плеер")};
    struct Case {
        QString typed;
        std::optional<int> entry;
    };
    const Case cases[] = {
        {QStringLiteral("READER'S TEST"), 1},
        {QStringLiteral("idle"), 2},
        {QStringLiteral("plug"), 3},
        {QStringLiteral("ПЛЕЕР"), 4}, // letter case aside beyond ASCII too
        {QStringLiteral("Pl"), std::nullopt},
        {QStringLiteral("Classic "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OptionsModel::EntryNamed(entries, c.typed), c.entry) << c.typed.toStdString();
    }
    EXPECT_EQ(OptionsModel::EntryNamed({}, QStringLiteral("Classic")), std::nullopt);
}

TEST(OptionsModel, EachModeShowsItsControls) {
    struct Case {
        const char* name;
        int entry;
        bool usesRenderWindow;
        ModeControls controls;
    };
    const Case cases[] = {
        {"Classic", 0, false, {true, false}},
        {"Reader", 1, false, {false, true}},
        {"Idle", 2, false, {false, false}},
        {"Reader, whatever the flag says", 1, true, {false, true}},
        {"plug-in without the render window", 3, false, {false, false}},
        {"plug-in with it", 4, true, {true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OptionsModel::ControlsFor(c.entry, c.usesRenderWindow), c.controls) << c.name;
    }
    for (int mode = 0; mode < 256; ++mode) {
        EXPECT_EQ(OptionsModel::ShowsRenderLabels(static_cast<std::uint8_t>(mode)), mode == 0);
    }
}

} // namespace
} // namespace kt::ui
