// kt-window-shot WINDOW OUTPUT.png: saves what an X window shows as a PNG.
// WINDOW is the X window id as xdotool prints it (decimal, or hexadecimal
// with 0x), or "screen" for the whole screen.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fputs("usage: kt-window-shot WINDOW OUTPUT.png\n", stderr);
        return 2;
    }
    const bool wholeScreen = std::strcmp(argv[1], "screen") == 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long id = wholeScreen ? 0 : std::strtoull(argv[1], &end, 0);
    if (!wholeScreen && (errno != 0 || end == argv[1] || *end != '\0' || id == 0)) {
        (void)std::fprintf(stderr, "kt-window-shot: \"%s\" is not a window id\n", argv[1]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        (void)std::fputs("kt-window-shot: no screen\n", stderr);
        return 1;
    }
    const QPixmap shot = screen->grabWindow(static_cast<WId>(id));
    if (shot.isNull()) {
        (void)std::fprintf(stderr, "kt-window-shot: window %s cannot be read\n", argv[1]);
        return 1;
    }
    if (!shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        (void)std::fprintf(stderr, "kt-window-shot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
