/*
 * Replaces a file so that its readers find either the old bytes or the new ones, never a
 * half-written mix. The new content goes to a temporary file beside the target, is flushed and
 * closed, and is then renamed over it; last, the folder is flushed. The system calls with a result
 * to check go through FileOps, whose methods a caller may replace. A reported failure up to the
 * rename removes the temporary file and leaves the target alone.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kt {

int FileOps::MakeTemp(char* pathTemplate) {
    // Close-on-exec, as every descriptor of the program: a browser started
    // meanwhile must not keep the file open.
    return ::mkostemp(pathTemplate, O_CLOEXEC);
}
ssize_t FileOps::Write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}
int FileOps::Fsync(int fd) {
    return ::fsync(fd);
}
int FileOps::Close(int fd) {
    return ::close(fd);
}
int FileOps::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileOps::Unlink(const char* path) {
    return ::unlink(path);
}
int FileOps::OpenDirectory(const char* path) {
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FileOps& SystemFileOps() {
    static FileOps ops;
    return ops;
}

namespace {

FileResult Failure(int err, const std::string& what, const std::filesystem::path& path) {
    FileResult r;
    r.error = std::error_code(err, std::generic_category());
    r.message = what + " " + path.string() + ": " + r.error.message();
    return r;
}

} // namespace

FileResult WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                               FileOps& ops) {
    return WriteFileAtomically(path, [bytes](const PieceWriter& write) { write(bytes); }, ops);
}

FileResult WriteFileAtomically(const std::filesystem::path& path,
                               const std::function<void(const PieceWriter&)>& produce,
                               FileOps& ops) {
    const std::filesystem::path target = path;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }

    // The temporary file must live in the target's folder: a rename is only
    // atomic within one file system.
    std::string tmpl = target.string() + ".tmp-XXXXXX";
    // mkostemp writes the chosen name over the X characters, so it needs a writable buffer, and
    // the copied string does not bring its terminating zero along.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');

    const int fd = ops.MakeTemp(name.data());
    if (fd < 0) {
        return Failure(errno, "Cannot create a temporary file for", target);
    }
    const std::string tmpPath(name.data());

    // err is passed by value, so the calls to Close and Unlink cannot overwrite the errno being
    // reported. open is false once Close was called, as the descriptor number may already belong
    // to another file.
    auto abandon = [&](int err, const std::string& what, bool open) {
        if (open) {
            ops.Close(fd);
        }
        ops.Unlink(tmpPath.c_str());
        return Failure(err, what, target);
    };

    // Keep the mode of the file being replaced; mkstemp's 0600 would lock
    // other readers out of a results file.
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    int writeError = 0;
    produce([&](std::string_view piece) {
        const char* p = piece.data();
        std::size_t left = piece.size();
        // A write may take only part of the piece: if 4 of 10 bytes go out, the loop continues
        // with the other 6. After an error the condition fails at once, so later pieces from
        // produce are dropped.
        while (left > 0 && writeError == 0) {
            const ssize_t n = ops.Write(fd, p, left);
            if (n < 0) {
                if (errno != EINTR) {
                    writeError = errno;
                }
                continue;
            }
            if (n == 0) {
                writeError = EIO;
                continue;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    });
    if (writeError != 0) {
        return abandon(writeError, "Cannot write", true);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name pointing
    // at an empty or partial file.
    if (ops.Fsync(fd) != 0) {
        return abandon(errno, "Cannot flush", true);
    }
    if (ops.Close(fd) != 0) {
        return abandon(errno, "Cannot close", false);
    }
    if (ops.Rename(tmpPath.c_str(), target.c_str()) != 0) {
        return abandon(errno, "Cannot replace", false);
    }

    // The new name is only durable once the folder entry is on the disk too.
    const int dfd = ops.OpenDirectory(folder.c_str());
    if (dfd < 0) {
        // From here on a failure no longer means the old content is still there: the rename is
        // done, and only its durability is in doubt.
        return Failure(errno, "Cannot open the folder of", target);
    }
    const int syncResult = ops.Fsync(dfd);
    const int syncErr = errno;
    ops.Close(dfd);
    if (syncResult != 0) {
        return Failure(syncErr, "Cannot flush the folder of", target);
    }
    return {};
}

} // namespace kt
