// Writing a file so that a power cut leaves either the old or the new
// contents whole, never a torn mixture.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kt {

// The system calls that a save goes through. Tests replace single calls to
// fail with a chosen errno, because root ignores file modes. Each returns
// what the system call returns and sets errno the same way.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Creates and opens a unique file from a mkstemp template (ends in XXXXXX).
    virtual int MakeTemp(char* pathTemplate);
    virtual ssize_t Write(int fd, const void* data, size_t size);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
    // Opens a folder for reading (to fsync it after the rename).
    virtual int OpenDirectory(const char* path);
};

// The real system calls.
FileOps& SystemFileOps();

// The outcome of a file operation: empty on success, else the system error
// and a message that names the file and the step that failed.
struct FileResult {
    std::error_code error;
    std::string message;

    explicit operator bool() const { return !error; }
};

// Writes `bytes` to `path`: a temporary file beside it is written, flushed to
// the disk, renamed over `path`, and the folder is flushed too. On any error
// the old file stays as it was and the temporary file is removed. The new
// file gets the mode bits of the file it replaces, or 0644.
FileResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                               FileOps& ops = SystemFileOps());

} // namespace kt
