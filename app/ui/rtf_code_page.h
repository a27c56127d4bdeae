// The 8-bit code pages of rich text: which one a font's character set
// stands for, and the decoding of \'hh bytes in it.
#pragma once

#include <QStringDecoder>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kt::ui {

// Fonts of the symbol character set: their bytes are pictures, not letters.
inline constexpr int kSymbolCodePage = 42;
// The code page of rich text that names none.
inline constexpr int kDefaultCodePage = 1252;

// The Windows code page of a font character set (\fcharset), or 0 when the
// set stands for none of its own (the default set, Mac or OEM fonts): the
// document's code page applies then.
int CodePageOfCharset(int charset);

// Which symbol font a font name is, for its bullets.
enum class SymbolFont { None, Symbol, Wingdings };
SymbolFont SymbolFontOf(std::u16string_view name);

// Decodes bytes of a Windows code page, with a decoder per page made once.
class RtfCodePages {
public:
    RtfCodePages();
    ~RtfCodePages();
    RtfCodePages(const RtfCodePages&) = delete;
    RtfCodePages& operator=(const RtfCodePages&) = delete;

    // Whether bytes of `codePage` can be decoded here (kSymbolCodePage can).
    bool Knows(int codePage);

    // `bytes` in `codePage`, which must be known; a multi-byte page's
    // characters must not be split between calls. Symbol fonts give their
    // usual bullets and check marks, other bytes as Windows-1252.
    std::u16string Decode(int codePage, std::string_view bytes,
                          SymbolFont symbol = SymbolFont::None);

private:
    QStringDecoder* DecoderFor(int codePage);
    std::map<int, std::unique_ptr<QStringDecoder>> decoders_; // null: not decodable
};

} // namespace kt::ui
