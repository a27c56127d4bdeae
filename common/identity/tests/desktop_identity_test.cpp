// The built-in icon must reach every window, also from a static library
// whose resources a linker could drop.
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include "kt/desktop_identity.h"

namespace {

TEST(DesktopIdentity, EveryWindowGetsTheProgramIconAndTheDesktopFileName) {
    kt::identity::ApplyDesktopIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.ktpro.KTPro"));
    QWindow window;
    const QIcon icon = window.icon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size)) << size;
        // The picture is drawn, not a blank square.
        const QImage image = pixmap.toImage();
        EXPECT_GT(image.pixelColor(size / 2, size / 2).alpha(), 0) << size;
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
