/*
 * Writes a file so that a crash never leaves the target half-written: the bytes go to a uniquely
 * named hidden file beside the target, which is synced and then renamed over it, and the directory
 * is synced last. Both write overloads end up in the one that takes a list of parts, and every
 * failure after the temporary file exists goes through one cleanup step that closes and removes
 * it. ReadFilePrefix copies the start of a file into a caller's buffer, which it touches only once
 * the whole read has succeeded.
 */
#include "platform/paths/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qv519 {

namespace fs = std::filesystem;

namespace {

// Builds messages such as "cannot write /d/.keymap.bin.ab12CD: No space left on device" from the
// action, the path and strerror's text for the error number.
std::string Describe(const char* what, const fs::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

FileWriteResult Fail(std::string error) {
    return FileWriteResult{false, std::move(error)};
}

// Full-length write, retried on EINTR and short writes.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, int& err) {
    // A write interrupted by a signal is simply retried; a short write moves data forward and
    // shrinks size, so the next pass sends only the rest.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // errno is copied into err at once, before any later call can overwrite it, and the
            // caller turns it into the message.
            err = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Syncing the directory's descriptor stores the renamed entry itself, so after a power loss the
// target name still leads to the new contents; if the open fails, the sync is skipped.
void SyncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: the rename is already visible
        ::close(fd);
    }
}

}  // namespace

FileWriteResult WriteFileAtomic(const fs::path& target,
                                std::initializer_list<std::span<const std::uint8_t>> parts,
                                const AtomicWriteOptions& options) {
    // A bare name such as "keymap.bin" has no parent path, so "." is used both for the temporary
    // file and for the directory sync.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Keeping the temporary file in the target's own directory keeps the rename on one file
    // system, where it is atomic. For example, /d/keymap.bin gives /d/.keymap.bin.XXXXXX.
    std::string templ = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp replaces the XXXXXX in place, so it needs a writable buffer that ends in NUL.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(Describe("cannot create a temporary file for", target, errno));
    }
    const fs::path temp(name.data());

    auto abandon = [&](std::string error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(std::move(error));
    };

    struct stat existing {};
    // A replaced target keeps all its permission bits (mask 07777); when stat fails, as it does
    // for a new file, 0644 is used, and fchmod sets it without the umask.
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) {
        return abandon(Describe("cannot set the mode of", temp, errno));
    }

    std::size_t written = 0;
    for (const auto& part : parts) {
        std::size_t size = part.size();
        bool injected = false;
        // With failAfterBytes 10 and parts of 6 and 8 bytes, the first part is written whole; the
        // second is cut to 4 bytes, written, and then reported as ENOSPC.
        if (options.failAfterBytes && written + size > *options.failAfterBytes) {
            size = *options.failAfterBytes - written;
            injected = true;
        }
        int err = 0;
        if (!WriteAll(fd, part.data(), size, err)) {
            return abandon(Describe("cannot write", temp, err));
        }
        written += size;
        if (injected) {
            return abandon(Describe("cannot write", temp, ENOSPC));
        }
    }
    // The data is synced before the rename, so the target name never points at contents that are
    // not yet stored.
    if (::fsync(fd) != 0) {
        return abandon(Describe("cannot sync", temp, errno));
    }
    if (options.crashBeforeRename) {
        ::close(fd);
        return Fail("simulated crash before renaming " + temp.string());
    }
    // close can report a write error that was held back, so it is checked; abandon is not used
    // here because fd is already closed.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Fail(Describe("cannot close", temp, err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Fail(Describe("cannot replace", target, err));
    }
    // Success is reported even when the directory sync fails, because the rename has already taken
    // effect.
    SyncDirectory(dir);
    return FileWriteResult{true, {}};
}

FileWriteResult WriteFileAtomic(const fs::path& target, std::span<const std::uint8_t> data,
                                const AtomicWriteOptions& options) {
    return WriteFileAtomic(target, {data}, options);
}

FileReadResult ReadFilePrefix(const fs::path& path, std::span<std::uint8_t> dest) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A missing file gets its own status and no message, so it stays separate from a file that
        // exists but cannot be read.
        if (err == ENOENT) {
            return FileReadResult{FILE_MISSING, 0, {}};
        }
        return FileReadResult{FILE_READ_FAILED, 0, Describe("cannot open", path, err)};
    }
    // Read into a scratch buffer first, so a read error part-way leaves dest as it was.
    std::vector<std::uint8_t> buffer(dest.size());
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + total, buffer.size() - total);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            ::close(fd);
            return FileReadResult{FILE_READ_FAILED, 0, Describe("cannot read", path, err)};
        }
        // A return of 0 means end of file: a 3-byte file read into a 10-byte dest stops with total
        // 3 and changes only dest[0..2].
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (total > 0) {
        std::memcpy(dest.data(), buffer.data(), total);
    }
    return FileReadResult{FILE_READ_OK, total, {}};
}

}  // namespace qv519
