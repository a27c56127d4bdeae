/*
 * Fills the record of interface texts from one section of a language file, with the English
 * default for each key the section lacks. One macro list expands into two tables, member pointers
 * and key/default pairs, and a shared index ties them together. File bytes are Windows-1251 and
 * become UTF-16 on the way in. Applying a language replaces the global record first and then calls
 * the registered handler.
 */
#include "language.h"

#include "ini_file.h"
#include "kt/cp1251.h"
#include "log.h"
#include "paths.h"

TLanguage Lang;

namespace {

std::function<void()> g_appliedHandler;

using Field = std::u16string TLanguage::*;

// Must expand the same list as kTexts: index i has to mean the same text in both.
constexpr std::array<Field, TLanguage::kCount> kFields = {
#define KT_LANGUAGE_MEMBER(field, key, text) &TLanguage::field,
    KT_LANGUAGE_TEXTS(KT_LANGUAGE_MEMBER)
#undef KT_LANGUAGE_MEMBER
};

constexpr std::array<kt::lang::TextInfo, TLanguage::kCount> kTexts = {{
#define KT_LANGUAGE_INFO(field, key, text) {key, text},
    KT_LANGUAGE_TEXTS(KT_LANGUAGE_INFO)
#undef KT_LANGUAGE_INFO
}};

// Every text is a field of its own, so the record is exactly the 113 texts.
static_assert(sizeof(TLanguage) == TLanguage::kCount * sizeof(std::u16string));

} // namespace

std::u16string& TLanguage::At(std::size_t index) {
    // at() throws std::out_of_range for an index of kCount or more.
    return this->*kFields.at(index);
}

const std::u16string& TLanguage::At(std::size_t index) const {
    return this->*kFields.at(index);
}

namespace kt::lang {

const std::array<TextInfo, TLanguage::kCount>& Texts() {
    return kTexts;
}

TLanguage Defaults() {
    TLanguage lang;
    for (std::size_t i = 0; i < TLanguage::kCount; ++i) {
        lang.At(i) = kt::cp1251::ToUtf16(kTexts[i].englishDefault);
    }
    return lang;
}

// A key present with an empty value gives an empty text; the default stands in for a missing key.
TLanguage Read(const kt::IniFile& file, std::string_view sectionCp1251) {
    TLanguage lang;
    for (std::size_t i = 0; i < TLanguage::kCount; ++i) {
        lang.At(i) = kt::cp1251::ToUtf16(
            file.ReadString(sectionCp1251, kTexts[i].key, kTexts[i].englishDefault));
    }
    return lang;
}

namespace {

// A language file that cannot be read is damaged: the English texts hold and
// the log of the run says why.
kt::IniFile LoadFile(const std::string& path) {
    std::error_code error;
    kt::IniFile file = kt::IniFile::Load(path, &error);
    // A missing file does not get here, as Load reports no error for it.
    if (error) {
        (void)kt::session::RunLog::Instance().Add("Cannot read the language file " + path + ": " +
                                                  kt::LoadErrorText(error) +
                                                  "; the English texts are used");
    }
    return file;
}

} // namespace

TLanguage LoadFrom(const std::string& path, std::u16string_view name) {
    return Read(LoadFile(path), kt::cp1251::FromUtf16(name));
}

std::vector<std::u16string> ListFrom(const std::string& path) {
    std::vector<std::u16string> out;
    // The loaded file is a temporary gone before the loop body runs; Sections returns strings of
    // its own, where views would dangle.
    for (const std::string& s : LoadFile(path).Sections()) {
        out.push_back(kt::cp1251::ToUtf16(s));
    }
    return out;
}

} // namespace kt::lang

void LoadLanguage(std::u16string_view name) {
    Lang = kt::lang::LoadFrom(kt::paths::LanguageFile(), name);
}

std::vector<std::u16string> ListLanguages() {
    return kt::lang::ListFrom(kt::paths::LanguageFile());
}

void ApplyLanguage(std::u16string_view name) {
    LoadLanguage(name);
    // Runs after Lang is replaced, so the handler sees the new texts.
    if (g_appliedHandler) {
        g_appliedHandler();
    }
}

// Holds one handler: a new one replaces the last, an empty one turns the call off.
void SetLanguageAppliedHandler(std::function<void()> handler) {
    g_appliedHandler = std::move(handler);
}
