/*
 * Turns the 8-bit bytes of rich text into UTF-16. A font's charset number and name are first
 * reduced to a code page and a symbol font, and Decode then takes one of three paths. Page 1251
 * goes to the kt::cp1251 converter, 1252 and the symbol page go through the small tables here, and
 * other pages go to a Qt decoder kept in decoders_. Knows and Decode share that cache, so asking
 * about a page also prepares its decoder.
 */
#include "rtf_code_page.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "kt/cp1251.h"

namespace kt::ui {
namespace {

// Bytes 0x80..0x9F of Windows-1252; 0xA0..0xFF equal their Latin-1 code points.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80..0x9F need the table: 0x93 gives index 19, the opening quote U+201C, while 0xE9 is
// returned unchanged as U+00E9.
char16_t FromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        return kCp1252High[byte - 0x80];
    }
    return byte;
}

// The pictures word processors pick for list bullets from the two symbol
// fonts every system of theirs has.
constexpr std::array<std::pair<unsigned char, char16_t>, 4> kSymbolBullets = {{
    {0xA8, 0x2666}, {0xAE, 0x2192}, {0xB7, 0x2022}, {0xD7, 0x22C5}}};
constexpr std::array<std::pair<unsigned char, char16_t>, 11> kWingdingsBullets = {{
    {0x6C, 0x25CF}, {0x6E, 0x25A0}, {0x71, 0x2751}, {0x75, 0x25C6}, {0x76, 0x2756},
    {0xA7, 0x25AA}, {0xA8, 0x25FB}, {0xD8, 0x27A2}, {0xE8, 0x2794}, {0xFB, 0x2717},
    {0xFC, 0x2713}}};

// The same byte can differ by table: 0xA8 is U+2666 for Symbol but U+25FB for Wingdings. A byte
// the table does not list is read as Windows-1252.
template <std::size_t N>
char16_t Lookup(const std::array<std::pair<unsigned char, char16_t>, N>& table,
                unsigned char byte) {
    const auto hit = std::find_if(table.begin(), table.end(),
                                  [byte](const auto& entry) { return entry.first == byte; });
    return hit == table.end() ? FromCp1252(byte) : hit->second;
}

} // namespace

int CodePageOfCharset(int charset) {
    switch (charset) {
    case 0: return 1252;
    case 2: return kSymbolCodePage;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    // Also reached for -1, the value of a font that gave no charset.
    default: return 0;
    }
}

SymbolFont SymbolFontOf(std::u16string_view name) {
    const QString n = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()))
                          .trimmed();
    if (n.compare(QStringLiteral("Symbol"), Qt::CaseInsensitive) == 0) {
        return SymbolFont::Symbol;
    }
    // A prefix is enough here, so "Wingdings 2" counts too, while Symbol must match the whole
    // trimmed name.
    if (n.startsWith(QStringLiteral("Wingdings"), Qt::CaseInsensitive)) {
        return SymbolFont::Wingdings;
    }
    return SymbolFont::None;
}

RtfCodePages::RtfCodePages() = default;
RtfCodePages::~RtfCodePages() = default;

// A failed lookup is stored as null as well, so each page's converter is searched for only once.
// The map owns the decoder, and the returned pointer lasts as long as this object.
QStringDecoder* RtfCodePages::DecoderFor(int codePage) {
    auto found = decoders_.find(codePage);
    if (found == decoders_.end()) {
        // The names the system's converters know these pages by; Japanese
        // 932 is Shift-JIS with the Windows additions.
        std::string name = codePage == 932 ? "windows-31j" : "windows-" + std::to_string(codePage);
        auto decoder = std::make_unique<QStringDecoder>(name.c_str(),
                                                        QStringDecoder::Flag::Stateless);
        if (!decoder->isValid()) {
            name = "cp" + std::to_string(codePage); // the DOS pages: cp437, cp850 ...
            decoder = std::make_unique<QStringDecoder>(name.c_str(),
                                                       QStringDecoder::Flag::Stateless);
        }
        if (!decoder->isValid() || codePage <= 0) {
            decoder.reset();
        }
        found = decoders_.emplace(codePage, std::move(decoder)).first;
    }
    return found->second.get();
}

bool RtfCodePages::Knows(int codePage) {
    return codePage == 1252 || codePage == 1251 || codePage == kSymbolCodePage ||
           DecoderFor(codePage) != nullptr;
}

std::u16string RtfCodePages::Decode(int codePage, std::string_view bytes, SymbolFont symbol) {
    std::u16string text;
    if (codePage == 1251) {
        return kt::cp1251::ToUtf16(bytes);
    }
    // A page without a decoder is read as Windows-1252, so its bytes still give text.
    if (codePage == kSymbolCodePage || codePage == 1252 || DecoderFor(codePage) == nullptr) {
        text.reserve(bytes.size());
        for (char c : bytes) {
            // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative
            // before the table lookup.
            const auto byte = static_cast<unsigned char>(c);
            text.push_back(codePage != kSymbolCodePage ? FromCp1252(byte)
                           : symbol == SymbolFont::Symbol    ? Lookup(kSymbolBullets, byte)
                           : symbol == SymbolFont::Wingdings ? Lookup(kWingdingsBullets, byte)
                                                             : FromCp1252(byte));
        }
        return text;
    }
    QStringDecoder& decoder = *DecoderFor(codePage);
    // The decoder is shared by all calls for its page, so each call starts from a clean state.
    decoder.resetState();
    const QString decoded =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return decoded.toStdU16String();
}

} // namespace kt::ui
