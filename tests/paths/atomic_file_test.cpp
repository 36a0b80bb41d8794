/*
 * Checks WriteFileAtomic and ReadFilePrefix on real temporary directories. WriteFileAtomic writes
 * one or more byte parts as a single file; the crash case shows the data first goes to a hidden
 * ".f.bin." sibling, which leaves the target unchanged until the final step. AtomicWriteOptions
 * injects a disk-full after a byte count or a crash before the rename. ReadFilePrefix fills a
 * caller's buffer from the start of a file and reports status, bytes read and an error text.
 */
#include "platform/paths/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "tests/paths/test_files.h"

namespace qv519 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadAll;
using test::TempDir;

// Mask 07777 keeps permission bits and the setuid, setgid and sticky bits. The stat result is not
// checked; a failed stat yields 0 from the zeroed struct.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(WriteFileAtomic, NewFileHoldsThePartsInOrderWithMode0644) {
    TempDir dir;
    const Bytes a = {1, 2, 3};
    const Bytes b = {4, 5};
    // The two parts are written back to back, and no temporary file is left beside the target.
    const FileWriteResult result = WriteFileAtomic(dir / "f.bin", {a, b});
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(ReadAll(dir / "f.bin"), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(ModeOf(dir / "f.bin"), 0644u);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"f.bin"});
}

TEST(WriteFileAtomic, ReplacingKeepsTheFileModeAndDropsOldLength) {
    TempDir dir;
    test::WriteRaw(dir / "f.bin", test::Pattern(1000, 1));
    ::chmod((dir / "f.bin").c_str(), 0600);
    const Bytes data = {9, 8, 7};
    // The 1000-byte old file shrinks to the 3 new bytes, and its 0600 mode is kept rather than the
    // 0644 a new file gets.
    ASSERT_TRUE(WriteFileAtomic(dir / "f.bin", data));
    EXPECT_EQ(ReadAll(dir / "f.bin"), data);
    EXPECT_EQ(ModeOf(dir / "f.bin"), 0600u);
}

TEST(WriteFileAtomic, EmptyDataGivesAnEmptyFile) {
    TempDir dir;
    test::WriteRaw(dir / "f.bin", {1, 2});
    // An empty span truncates the existing 2-byte file to zero length.
    ASSERT_TRUE(WriteFileAtomic(dir / "f.bin", std::span<const std::uint8_t>()));
    EXPECT_TRUE(ReadAll(dir / "f.bin").empty());
}

// Every way a write can fail leaves the previous file byte-identical and reports why.
TEST(WriteFileAtomic, FailureLeavesThePreviousFileByteIdentical) {
    const Bytes previous = test::Pattern(4096, 3);
    const Bytes next = test::Pattern(8192, 5);
    struct Case {
        const char* what;
        AtomicWriteOptions options;
        std::vector<std::string> leftovers;  // besides f.bin
    };
    AtomicWriteOptions diskFull;
    // Injected failures: after 100 bytes, at the first byte, or between writing and renaming.
    diskFull.failAfterBytes = 100;
    AtomicWriteOptions diskFullAtOnce;
    diskFullAtOnce.failAfterBytes = 0;
    AtomicWriteOptions crash;
    crash.crashBeforeRename = true;
    const Case cases[] = {
        {"disk full part-way", diskFull, {}},
        {"disk full from the first byte", diskFullAtOnce, {}},
        // A crash cannot clean up: its temporary file stays, the target does not change.
        {"crash between writing and renaming", crash, {"tmp"}},
    };
    // Each case gets its own directory, so leftovers from one case cannot be counted in another.
    for (const Case& c : cases) {
        TempDir dir;
        test::WriteRaw(dir / "f.bin", previous);
        const FileWriteResult result = WriteFileAtomic(dir / "f.bin", next, c.options);
        EXPECT_FALSE(result) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
        EXPECT_EQ(ReadAll(dir / "f.bin"), previous) << c.what;
        const auto entries = dir.Entries();
        ASSERT_EQ(entries.size(), 1 + c.leftovers.size()) << c.what;
        if (!c.leftovers.empty()) {
            // A name starting with ".f.bin." sorts before "f.bin", since '.' comes before 'f', so
            // entries[0] is the leftover if Entries is sorted.
            EXPECT_EQ(entries[0].rfind(".f.bin.", 0), 0u) << entries[0];
            EXPECT_EQ(ReadAll(dir / entries[0]), next)
                << "the crash came after the data was written";
        }
    }
}

TEST(WriteFileAtomic, RealFileSizeLimitFailsWithoutTouchingThePreviousFile) {
    TempDir dir;
    const Bytes previous = test::Pattern(100, 3);
    test::WriteRaw(dir / "f.bin", previous);
    FileWriteResult result;
    {
        // The limit lives in this block, so it is lifted before the checks. 10000 bytes exceed
        // 4096, so the write fails.
        test::FileSizeLimit limit(4096);
        result = WriteFileAtomic(dir / "f.bin", test::Pattern(10000, 4));
    }
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("f.bin"), std::string::npos) << result.error;
    EXPECT_EQ(ReadAll(dir / "f.bin"), previous);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"f.bin"});
}

TEST(WriteFileAtomic, UnwritablePlacesAreReported) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    test::WriteRaw(dir / "sub" / "inner", {1});
    test::WriteRaw(dir / "plain", {1});
    const Bytes data = {1, 2, 3};
    // Directory missing; a file where the directory should be; a directory in the target's place.
    EXPECT_FALSE(WriteFileAtomic(dir / "missing" / "f.bin", data));
    EXPECT_FALSE(WriteFileAtomic(dir / "plain" / "f.bin", data));
    // The target path is an existing directory. The write fails, names it in the error, and the
    // directory and its content survive.
    const FileWriteResult overDirectory = WriteFileAtomic(dir / "sub", data);
    EXPECT_FALSE(overDirectory);
    EXPECT_NE(overDirectory.error.find("sub"), std::string::npos) << overDirectory.error;
    EXPECT_EQ(ReadAll(dir / "sub" / "inner"), Bytes{1});
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"plain", "sub"}));
}

TEST(ReadFilePrefix, FillsFromTheStartAndKeepsTheRest) {
    TempDir dir;
    test::WriteRaw(dir / "short", {1, 2, 3});
    const Bytes longFile = test::Pattern(20, 9);
    test::WriteRaw(dir / "long", longFile);
    Bytes dest(8, 0xEE);

    // A file shorter than the buffer fills only its length: 3 bytes, leaving the remaining five
    // bytes 0xEE.
    FileReadResult r = ReadFilePrefix(dir / "short", dest);
    EXPECT_EQ(r.status, FILE_READ_OK);
    EXPECT_EQ(r.bytesRead, 3u);
    EXPECT_EQ(dest, (Bytes{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

    // A file longer than the buffer reads exactly the buffer's 8 bytes.
    r = ReadFilePrefix(dir / "long", dest);
    EXPECT_EQ(r.bytesRead, 8u);
    EXPECT_EQ(dest, Bytes(longFile.begin(), longFile.begin() + 8));
}

TEST(ReadFilePrefix, MissingAndUnreadableLeaveTheDestinationAlone) {
    TempDir dir;
    fs::create_directory(dir / "adir");
    Bytes dest(4, 0xEE);
    const FileReadResult missing = ReadFilePrefix(dir / "nothing", dest);
    EXPECT_EQ(missing.status, FILE_MISSING);
    // A directory opens as a path but cannot be read: FILE_READ_FAILED with an error text, unlike
    // FILE_MISSING. Neither case touches the buffer.
    const FileReadResult unreadable = ReadFilePrefix(dir / "adir", dest);
    EXPECT_EQ(unreadable.status, FILE_READ_FAILED);
    EXPECT_FALSE(unreadable.error.empty());
    EXPECT_EQ(dest, Bytes(4, 0xEE));
}

}  // namespace
}  // namespace qv519
