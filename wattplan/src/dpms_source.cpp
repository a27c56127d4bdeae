// The X server's DPMS timeouts. libX11 and libXext are opened at run time,
// so that the plug-in also loads on a machine without them (a Wayland-only
// or headless system); they stay loaded once opened, as Xlib cannot be
// unloaded safely.
#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdlib>

#include "power_scheme.h"

namespace wattplan {

namespace {

// dlsym returns untyped pointers, so these signatures must match the X headers by hand. A function
// that was not found stays null, and Complete lets the caller test for that once.
struct XFunctions {
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Bool (*queryExtension)(Display*, int*, int*) = nullptr;
    Bool (*capable)(Display*) = nullptr;
    Status (*info)(Display*, CARD16*, BOOL*) = nullptr;
    Status (*getTimeouts)(Display*, CARD16*, CARD16*, CARD16*) = nullptr;

    bool Complete() const {
        return openDisplay && closeDisplay && queryExtension && capable && info && getTimeouts;
    }
};

template <typename Fn>
void Find(void* library, const char* name, Fn& fn) {
    // dlsym is not called with a null handle, which glibc would take as a search through
    // everything already loaded.
    fn = library != nullptr ? reinterpret_cast<Fn>(::dlsym(library, name)) : nullptr;
}

XFunctions Load() {
    XFunctions x;
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xext = x11 != nullptr ? ::dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    Find(x11, "XOpenDisplay", x.openDisplay);
    Find(x11, "XCloseDisplay", x.closeDisplay);
    Find(xext, "DPMSQueryExtension", x.queryExtension);
    Find(xext, "DPMSCapable", x.capable);
    Find(xext, "DPMSInfo", x.info);
    Find(xext, "DPMSGetTimeouts", x.getTimeouts);
    return x;
}

} // namespace

Timeouts DpmsDisplay(const Context& context) {
    const char* name = std::getenv("DISPLAY");
    if (!context.live || name == nullptr || name[0] == '\0') {
        return {};
    }
    // Loaded on the first call that gets this far and then kept, a failed attempt included.
    static const XFunctions x = Load();
    if (!x.Complete()) {
        return {};
    }
    // A null name makes Xlib use DISPLAY, which was checked above.
    Display* display = x.openDisplay(nullptr);
    if (display == nullptr) {
        return {};
    }
    Timeouts result;
    int event = 0;
    int error = 0;
    CARD16 level = 0;
    BOOL enabled = False;
    CARD16 standby = 0;
    CARD16 suspend = 0;
    CARD16 off = 0;
    // The extension is asked for first, as the other DPMS requests depend on it. If one call
    // fails, the rest are skipped, result stays empty and the display is still closed.
    if (x.queryExtension(display, &event, &error) && x.capable(display) &&
        x.info(display, &level, &enabled) && x.getTimeouts(display, &standby, &suspend, &off)) {
        // DPMS has a single set of timeouts, so both members get the same value.
        const std::uint32_t seconds = DpmsSeconds(enabled != False, standby, suspend, off);
        result = {seconds, seconds};
    }
    x.closeDisplay(display);
    return result;
}

} // namespace wattplan
