#include "shared_gl_choice.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "find_files.h"

namespace kt::program {
namespace {

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool ok() const { return fd_ >= 0; }

    // Exactly `size` bytes at `offset`, or false.
    bool ReadAt(std::uint64_t offset, void* into, std::size_t size) const {
        auto* bytes = static_cast<char*>(into);
        while (size > 0) {
            const ssize_t n = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
            if (n <= 0) {
                return false;
            }
            bytes += n;
            offset += static_cast<std::uint64_t>(n);
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// A plug-in's tables are small; a size beyond these is a damaged file, and
// reading it whole would only cost memory.
constexpr std::uint64_t kMostSections = 1U << 16;
constexpr std::uint64_t kMostTableBytes = 64U << 20;

} // namespace

std::optional<std::vector<std::string>> NeededLibraries(const std::string& path) {
    const File file(path);
    if (!file.ok()) {
        return std::nullopt;
    }
    ElfW(Ehdr) header{};
    if (!file.ReadAt(0, &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0 ||
        header.e_shnum > kMostSections) {
        return std::nullopt;
    }
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!file.ReadAt(header.e_shoff, sections.data(), sections.size() * sizeof(ElfW(Shdr)))) {
        return std::nullopt;
    }
    std::vector<std::string> needed;
    for (const ElfW(Shdr)& dynamic : sections) {
        if (dynamic.sh_type != SHT_DYNAMIC) {
            continue;
        }
        if (dynamic.sh_link >= sections.size() || dynamic.sh_size > kMostTableBytes) {
            return std::nullopt;
        }
        const ElfW(Shdr)& strings = sections[dynamic.sh_link];
        if (strings.sh_type != SHT_STRTAB || strings.sh_size > kMostTableBytes) {
            return std::nullopt;
        }
        std::vector<ElfW(Dyn)> entries(dynamic.sh_size / sizeof(ElfW(Dyn)));
        std::string text(strings.sh_size, '\0');
        if (!file.ReadAt(dynamic.sh_offset, entries.data(), entries.size() * sizeof(ElfW(Dyn))) ||
            !file.ReadAt(strings.sh_offset, text.data(), text.size())) {
            return std::nullopt;
        }
        for (const ElfW(Dyn)& entry : entries) {
            if (entry.d_tag == DT_NULL) {
                break;
            }
            if (entry.d_tag != DT_NEEDED) {
                continue;
            }
            if (entry.d_un.d_val >= text.size()) {
                return std::nullopt;
            }
            const std::string_view rest = std::string_view(text).substr(entry.d_un.d_val);
            needed.emplace_back(rest.substr(0, rest.find('\0')));
        }
    }
    return needed;
}

bool IsWebEngineLibrary(const std::string& name) {
    return name.starts_with("libQt6WebEngine");
}

bool PluginsNeedSharedOpenGl(const std::string& folder) {
    // The loader's own search and rules: a file it would refuse needs
    // nothing, and it logs the refusal itself when it loads.
    for (const std::string& path : kt::plugins::FindFiles(folder, ".so")) {
        if (const auto needed = NeededLibraries(path)) {
            for (const std::string& name : *needed) {
                if (IsWebEngineLibrary(name)) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace kt::program
