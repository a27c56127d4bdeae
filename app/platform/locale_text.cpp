#include "locale_text.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>
#include <vector>

#include "kt/cp1251.h"

namespace kt::locale {
namespace {

// One locale object per category, from the environment (LC_ALL, LC_TIME,
// LC_NUMERIC, LANG); a locale that is not installed falls back to "C".
struct UserLocales {
    locale_t time = nullptr;
    locale_t numeric = nullptr;
};

locale_t OpenLocale(int mask) {
    locale_t loc = ::newlocale(mask, "", static_cast<locale_t>(nullptr));
    if (loc == nullptr) {
        loc = ::newlocale(mask, "C", static_cast<locale_t>(nullptr));
    }
    return loc;
}

const UserLocales& Locales() {
    // Kept for the whole run; the environment's locale does not change.
    static const UserLocales locales{OpenLocale(LC_TIME_MASK | LC_CTYPE_MASK),
                                     OpenLocale(LC_NUMERIC_MASK | LC_CTYPE_MASK)};
    return locales;
}

std::string LangInfo(nl_item item, locale_t loc, const char* fallback) {
    const char* v = loc != nullptr ? ::nl_langinfo_l(item, loc) : nullptr;
    return (v == nullptr || v[0] == '\0') ? std::string(fallback) : std::string(v);
}

// Text in the locale's own character set, turned into Windows-1251.
std::string ToCp1251(std::string_view text, locale_t loc) {
    const std::string codeset = LangInfo(CODESET, loc, "ANSI_X3.4-1968");
    if (codeset == "UTF-8") {
        return kt::cp1251::FromUtf8(text);
    }
    if (codeset == "CP1251") {
        return std::string(text);
    }
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            c = '?';
        }
    }
    return out;
}

Formats ReadFormats() {
    const UserLocales& l = Locales();
    Formats f;
    f.shortDate = LangInfo(D_FMT, l.time, "%m/%d/%y");
    f.longTime = LangInfo(T_FMT, l.time, "%H:%M:%S");
    f.decimal = ToCp1251(LangInfo(RADIXCHAR, l.numeric, "."), l.numeric);
    return f;
}

std::mutex g_mutex;
std::optional<Formats> g_override;

} // namespace

Formats Current() {
    {
        std::lock_guard lock(g_mutex);
        if (g_override) {
            return *g_override;
        }
    }
    static const Formats env = ReadFormats();
    return env;
}

void SetOverride(std::optional<Formats> formats) {
    std::lock_guard lock(g_mutex);
    g_override = std::move(formats);
}

std::string FormatTime(const std::tm& t, std::string_view format) {
    if (format.empty()) {
        return {};
    }
    const locale_t loc = Locales().time;
    const std::string fmt(format);
    // strftime gives 0 both for an empty result and for a buffer too small;
    // a format of a few fields never needs more than a few hundred bytes.
    for (std::size_t size = 128; size <= 8192; size *= 4) {
        std::vector<char> buf(size);
        const std::size_t n = loc != nullptr
                                  ? ::strftime_l(buf.data(), buf.size(), fmt.c_str(), &t, loc)
                                  : ::strftime(buf.data(), buf.size(), fmt.c_str(), &t);
        if (n != 0) {
            return ToCp1251(std::string_view(buf.data(), n), loc);
        }
    }
    return {};
}

std::string ShortDate(const std::tm& t) {
    return FormatTime(t, Current().shortDate);
}

std::string LongTime(const std::tm& t) {
    return FormatTime(t, Current().longTime);
}

std::string DateTime(const std::tm& t) {
    std::string out = ShortDate(t);
    if (t.tm_hour != 0 || t.tm_min != 0 || t.tm_sec != 0) {
        out += ' ';
        out += LongTime(t);
    }
    return out;
}

std::string DecimalSeparator() {
    return Current().decimal;
}

std::string LocalizeDecimal(std::string_view cNumber) {
    const std::string sep = DecimalSeparator();
    std::string out;
    out.reserve(cNumber.size() + sep.size());
    for (char c : cNumber) {
        if (c == '.') {
            out += sep;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kt::locale
