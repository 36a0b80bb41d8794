/*
 * Tests the path helpers against real files and processes. A helper program is copied under a new
 * name and run, to check that it reports the directory it actually sits in. Table-driven cases
 * check the order in which the data directory is chosen: an override, then the program directory,
 * then XDG or home fallbacks. Each case builds a PathEnvironment by hand, so no real environment
 * variables are read, and the writability check is a lambda with a fixed answer. Scratch
 * directories come from TempDir, which removes them when the test ends.
 */
#include "platform/paths/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/paths/test_files.h"

namespace qv519 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Runs the program through the shell and returns everything it printed, with one trailing newline
// removed. If the pipe cannot be opened it returns an empty string, so a failed launch shows up as
// a mismatch rather than a crash.
std::string RunAndCapture(const fs::path& program) {
    std::string output;
    FILE* pipe = ::popen(program.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    // Reads in 512-byte pieces; fgets stops at each newline, so a longer line is simply appended
    // over several reads.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    ::pclose(pipe);
    // The helper ends its output with a newline; dropping it lets the result compare equal to a
    // bare path string.
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

// Copying the helper under another name into a new subdirectory shows that the directory comes
// from where the running file is, not from a fixed name or the build location.
TEST(ProgramDirectory, RenamedAndMovedExecutableStillFindsItsOwnDirectory) {
    TempDir dir;
    fs::create_directory(dir / "bundle");
    const fs::path renamed = dir.path() / "bundle" / "QV519-renamed.exe";
    fs::copy_file(PRINT_PROGRAM_DIR, renamed);
    EXPECT_EQ(RunAndCapture(renamed), (dir.path() / "bundle").string());
    // The original helper, run in place, must report its own parent directory as well.
    EXPECT_EQ(RunAndCapture(PRINT_PROGRAM_DIR), fs::path(PRINT_PROGRAM_DIR).parent_path().string());
}

// Builds an environment for ResolveDataDirectory; programWritable is captured by value, so every
// writability query, for any path, gets the same answer.
PathEnvironment Env(std::optional<std::string> dataDir, std::optional<std::string> xdgData,
                    std::optional<std::string> home, bool programWritable) {
    PathEnvironment env;
    env.dataDirOverride = std::move(dataDir);
    env.xdgDataHome = std::move(xdgData);
    env.home = std::move(home);
    env.isWritable = [programWritable](const fs::path&) { return programWritable; };
    return env;
}

// Each row changes one input from the row before, so the winner moves down the order: override,
// program directory, XDG_DATA_HOME plus QV519, then home plus .local/share/QV519. The chosen
// directory must also exist afterwards, so the resolver creates it.
TEST(DataDirectory, ChosenInOrderOverrideProgramDirectoryXdgHome) {
    TempDir dir;
    const std::string root = dir.path().string();
    const fs::path program = dir / "program";
    fs::create_directory(program);
    struct Case {
        const char* what;
        PathEnvironment env;
        fs::path expected;
    };
    // The last row uses home2, a directory no earlier row created, so its is_directory check still
    // proves that creation happened.
    const Case cases[] = {
        {"override wins over a writable program directory",
         Env(root + "/override", root + "/xdg", root + "/home", true), dir / "override"},
        {"empty override counts as unset", Env("", root + "/xdg", root + "/home", true), program},
        {"writable program directory", Env(std::nullopt, root + "/xdg", root + "/home", true),
         program},
        {"read-only program directory: XDG_DATA_HOME",
         Env(std::nullopt, root + "/xdg", root + "/home", false), dir / "xdg" / "QV519"},
        {"no XDG_DATA_HOME: ~/.local/share", Env(std::nullopt, std::nullopt, root + "/home", false),
         dir / "home" / ".local" / "share" / "QV519"},
        {"relative XDG_DATA_HOME is ignored", Env(std::nullopt, "rel", root + "/home2", false),
         dir / "home2" / ".local" / "share" / "QV519"},
    };
    for (const Case& c : cases) {
        const fs::path got = ResolveDataDirectory(c.env, program);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_TRUE(fs::is_directory(got)) << c.what << ": not created";
    }
}

// An empty XDG_CONFIG_HOME is treated like an unset one and falls back to home/.config/QV519.
TEST(UserConfigDirectory, XdgConfigHomeElseDotConfig) {
    PathEnvironment env;
    env.home = "/home/u";
    EXPECT_EQ(ResolveUserConfigDirectory(env), fs::path("/home/u/.config/QV519"));
    env.xdgConfigHome = "/cfg";
    EXPECT_EQ(ResolveUserConfigDirectory(env), fs::path("/cfg/QV519"));
    env.xdgConfigHome = "";
    EXPECT_EQ(ResolveUserConfigDirectory(env), fs::path("/home/u/.config/QV519"));
}

// The order of writes matters: with only the program's copy present, that copy is chosen; once the
// data directory holds the same name, it wins; a name found in neither place resolves into the
// data directory.
TEST(ReadPath, DataDirectoryFirstThenWhatTheProgramShips) {
    TempDir dir;
    fs::create_directory(dir / "data");
    fs::create_directory(dir / "program");
    test::WriteRaw(dir / "program" / "config.ini", {'a'});
    EXPECT_EQ(ResolveReadPath(dir / "data", dir / "program", "config.ini"),
              dir / "program" / "config.ini");
    test::WriteRaw(dir / "data" / "config.ini", {'b'});
    EXPECT_EQ(ResolveReadPath(dir / "data", dir / "program", "config.ini"),
              dir / "data" / "config.ini");
    EXPECT_EQ(ResolveReadPath(dir / "data", dir / "program", "other.ini"),
              dir / "data" / "other.ini");
}

}  // namespace
}  // namespace qv519
