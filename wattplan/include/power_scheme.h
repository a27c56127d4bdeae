// The active power scheme as the desktop and the power tools set it: when
// the display is switched off and when the disk spins down, on battery (DC)
// and on mains (AC). Each value comes from the first source that answers:
//
//   display: KDE's power-management profiles, GNOME's settings (GSettings),
//            the X server's DPMS timeouts;
//   disk:    TLP's configuration, udisks2's drive configuration.
//
// Every configuration path is read below a root folder, the environment
// variable WATTPLAN_ROOT (empty or unset: "/"), so that tests read fixture
// trees. Nothing is cached: every panel paint reads the sources afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wattplan {

// A timeout in seconds, 0 meaning never; std::nullopt when not known.
using Timeout = std::optional<std::uint32_t>;

struct Timeouts {
    Timeout dc;
    Timeout ac;
};

struct PowerScheme {
    Timeouts display;
    Timeouts disk;
};

// Where the sources look.
struct Context {
    std::string root;       // prefix of every path; "" for the real system
    std::string configHome; // $XDG_CONFIG_HOME, else $HOME/.config (without the root)
    bool live = true;       // sources without files (the X server) are asked too

    // From the environment: WATTPLAN_ROOT, XDG_CONFIG_HOME, HOME. Under a
    // root the X server is not asked, as it is no file of the fixture.
    static Context FromEnvironment();
    std::string Path(std::string_view path) const { return root + std::string(path); }
};

using Source = std::function<Timeouts(const Context&)>;

// Each value from the first source that knows it.
Timeouts FirstAnswer(const std::vector<Source>& sources, const Context& context);

// --- The sources ------------------------------------------------------------

// KDE: powermanagementprofilesrc in the user's configuration folder (over
// the system-wide one in /etc/xdg). A profile ("Battery", "AC") that exists
// without a DPMSControl group never switches the display off.
Timeouts KdeDisplay(const Context& context);

// GNOME: org.gnome.desktop.session idle-delay, the same on battery and on
// mains. Answers only when the schema is installed and a real settings
// backend holds the values. Under a root the schemas are read from
// root/usr/share/glib-2.0/schemas and the values from the keyfile
// root/<config home>/glib-2.0/settings/keyfile.
Timeouts GnomeDisplay(const Context& context);

// The X server's DPMS timeouts: the first of standby, suspend and off that
// is set, the same on battery and on mains; 0 when DPMS is off. Asked only
// when the context is live and a display is reachable.
Timeouts DpmsDisplay(const Context& context);
// The rule above, for the three timeouts of the server.
std::uint32_t DpmsSeconds(bool enabled, std::uint16_t standby, std::uint16_t suspend,
                          std::uint16_t off);

// TLP: DISK_SPINDOWN_TIMEOUT_ON_BAT / _ON_AC from /etc/tlp.d/*.conf in name
// order and then /etc/tlp.conf (a later setting wins; /etc/default/tlp for
// versions before 1.3), the first disk's value.
Timeouts TlpDisk(const Context& context);

// udisks2: [ATA] StandbyTimeout of the first drive configuration in
// /etc/udisks2 (by file name) that sets it, the same on battery and on mains.
Timeouts UdisksDisk(const Context& context);

// An hdparm -S value in seconds: 0 never, 1-240 five-second steps, 241-251
// half hours, 252 21 minutes, 255 21 minutes 15 seconds. 253 (the vendor's
// choice), 254 (reserved), other numbers and other text give nothing.
Timeout HdparmSeconds(std::string_view value);

// All sources in their order.
PowerScheme ReadPowerScheme(const Context& context);

// --- The panel ----------------------------------------------------------------

// "disabled" for 0, the whole minutes with "min." otherwise ("5min."),
// "unknown" when no source knows the value.
std::string TimeoutText(Timeout seconds);

struct PanelText {
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t size;
    std::string text;
    bool operator==(const PanelText&) const = default;
};

// The four texts of the "Power Scheme" panel in drawing order.
std::vector<PanelText> PanelTexts(const PowerScheme& scheme);

} // namespace wattplan
