#include "language.h"

#include "ini_file.h"
#include "kt/cp1251.h"
#include "paths.h"

TLanguage Lang;

namespace {

// A single slot: registering replaces the former handler, and an empty function clears it.
std::function<void()> g_appliedHandler;

using Field = std::u16string TLanguage::*;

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

// The array's at() checks the index, so 111 or more throws std::out_of_range.
std::u16string& TLanguage::At(std::size_t index) {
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

// The default is handed over as Windows-1251 bytes, so a found value and a default pass through
// the same conversion.
TLanguage Read(const kt::IniFile& file, std::string_view sectionCp1251) {
    TLanguage lang;
    for (std::size_t i = 0; i < TLanguage::kCount; ++i) {
        lang.At(i) = kt::cp1251::ToUtf16(
            file.ReadString(sectionCp1251, kTexts[i].key, kTexts[i].englishDefault));
    }
    return lang;
}

TLanguage LoadFrom(const std::string& path, std::u16string_view name) {
    return Read(kt::IniFile::Load(path), kt::cp1251::FromUtf16(name));
}

std::vector<std::u16string> ListFrom(const std::string& path) {
    std::vector<std::u16string> out;
    for (const std::string& s : kt::IniFile::Load(path).Sections()) {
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
    if (g_appliedHandler) {
        g_appliedHandler();
    }
}

void SetLanguageAppliedHandler(std::function<void()> handler) {
    g_appliedHandler = std::move(handler);
}
