/*
 * Pulls --begin and --stop-after out of the arguments and leaves the others, in order, for the
 * caller to parse. One pass collects the two values as raw text and they are checked only after
 * it, so the options may come in either order. ParseMode turns the mode text into numbers, and
 * ParseQuickMinutes judges the minutes. The first problem met fills error and returns without a
 * request; rest may then be incomplete, so error has to be looked at first.
 */
#include "begin_option.h"

#include <charconv>
#include <string_view>

#include "session_length.h"

namespace kt::program {
namespace {

// The plug-in modes follow the three built-in ones in an 8-bit mode number.
constexpr std::size_t kMaxPluginMode = 255 - 3 + 1;

std::optional<BeginRequest> ParseMode(std::string_view text) {
    BeginRequest r;
    if (text == "classic") {
        r.testMode = 0;
    } else if (text == "reader") {
        r.testMode = 1;
    } else if (text == "idle") {
        r.testMode = 2;
    } else if (text.starts_with("plugin:")) {
        const std::string_view n = text.substr(7);
        std::size_t v = 0;
        const auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
        // The whole tail has to be a number from 1 to 253: "plugin:12x" stops from_chars before
        // the end, and a number too large for v sets ec.
        if (n.empty() || n.front() == '+' || ec != std::errc() || ptr != n.data() + n.size() ||
            v < 1 || v > kMaxPluginMode) {
            return std::nullopt;
        }
        r.testMode = 3;
        r.pluginMode = v;
    } else {
        return std::nullopt;
    }
    return r;
}

} // namespace

BeginParse ParseBeginOptions(const std::vector<std::string>& args) {
    BeginParse out;
    std::optional<std::string> mode;
    std::optional<std::string> minutes;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Record files follow, whatever their names look like.
            out.rest.insert(out.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                            args.end());
            break;
        }
        // "--begin=idle" gives the name "--begin"; without a '=' find returns npos and substr
        // keeps the whole argument.
        const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
        if (name != "--begin" && name != "--stop-after") {
            out.rest.push_back(arg);
            continue;
        }
        std::optional<std::string>& slot = name == "--begin" ? mode : minutes;
        if (slot) {
            out.error = std::string(name) + " is given twice";
            return out;
        }
        // An argument longer than its name has a '='; "--begin=" stores an empty value, which
        // still counts as given.
        if (arg.size() > name.size()) {
            slot = arg.substr(name.size() + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like: "--begin --help" makes "--help"
            // the mode, which ParseMode then refuses.
            slot = args[++i];
        } else {
            out.error = std::string(name) + " needs a value";
            return out;
        }
    }
    if (minutes && !mode) {
        out.error = "--stop-after needs --begin";
        return out;
    }
    if (!mode) {
        return out;
    }
    auto request = ParseMode(*mode);
    if (!request) {
        out.error = "unknown mode \"" + *mode + "\" (classic, reader, idle or plugin:N)";
        return out;
    }
    if (minutes) {
        request->stopAfterMinutes = kt::estimate::ParseQuickMinutes(*minutes);
        if (!request->stopAfterMinutes) {
            out.error = "--stop-after: \"" + *minutes + "\" is not a number of minutes from " +
                        std::to_string(kt::estimate::kMinQuickMinutes) + " to " +
                        std::to_string(kt::estimate::kMaxQuickMinutes);
            return out;
        }
    }
    out.request = request;
    return out;
}

} // namespace kt::program
