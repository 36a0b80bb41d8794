// Whole-file reads and crash-safe writes. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

namespace qv519 {

struct FileWriteResult {
    bool ok = false;
    std::string error;  // what failed and why, when !ok

    explicit operator bool() const { return ok; }
};

// Test hooks: stand-ins for a crash or a failing disk at a chosen point of a write.
struct AtomicWriteOptions {
    // Stop after the temporary file is written and synced, before the rename, and leave the
    // temporary file behind, as a crash at that moment would.
    bool crashBeforeRename = false;
    // Fail the write once this many bytes went to the temporary file, as a full disk would.
    std::optional<std::size_t> failAfterBytes;
};

// Writes the parts, in order, to a temporary file in the target's directory, syncs it and
// renames it over the target. Whatever fails, the previous target is left untouched and the
// temporary file is removed. A new file gets mode 0644; a replaced one keeps its mode.
FileWriteResult WriteFileAtomic(const std::filesystem::path& target,
                                std::initializer_list<std::span<const std::uint8_t>> parts,
                                const AtomicWriteOptions& options = {});
FileWriteResult WriteFileAtomic(const std::filesystem::path& target,
                                std::span<const std::uint8_t> data,
                                const AtomicWriteOptions& options = {});

enum FileReadStatus {
    FILE_READ_OK,      // the file was read (possibly shorter than the destination)
    FILE_MISSING,      // there is no such file
    FILE_READ_FAILED,  // it exists but cannot be read
};

struct FileReadResult {
    FileReadStatus status = FILE_READ_FAILED;
    std::size_t bytesRead = 0;
    std::string error;  // when FILE_READ_FAILED
};

// Reads up to dest.size() bytes from the start of the file into dest; bytes past the end of a
// shorter file keep their previous content. On failure dest is unchanged.
FileReadResult ReadFilePrefix(const std::filesystem::path& path, std::span<std::uint8_t> dest);

}  // namespace qv519
