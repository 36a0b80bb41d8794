// Where the programs find what ships with them and where they keep their data. Plain C++.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qv519 {

// Directory of the running executable (/proc/self/exe), so a renamed or moved executable still
// finds the files beside it. Empty when the system cannot tell.
std::filesystem::path ProgramDirectory();

// The parts of the environment the data directory depends on; unset variables are nullopt.
struct PathEnvironment {
    std::optional<std::string> dataDirOverride;  // QV519_DATA_DIR
    std::optional<std::string> xdgDataHome;      // XDG_DATA_HOME
    std::optional<std::string> xdgConfigHome;    // XDG_CONFIG_HOME
    std::optional<std::string> home;             // HOME
    // Whether a directory can take new files; the default asks the system.
    std::function<bool(const std::filesystem::path&)> isWritable;
};

// The process's own environment.
PathEnvironment CurrentPathEnvironment();

// Where keymap.bin, MacroDefine.bin, Configure/ and config.ini are read and written:
// QV519_DATA_DIR when set, else the program directory when writable (a portable bundle, the build
// tree), else $XDG_DATA_HOME/QV519 (default ~/.local/share/QV519). The chosen directory is created
// when missing; if that fails it is still returned, and the writes into it fail as files do.
std::filesystem::path ResolveDataDirectory(const PathEnvironment& env,
                                           const std::filesystem::path& programDir);
std::filesystem::path DataDirectory();

// $XDG_CONFIG_HOME/QV519 (default ~/.config/QV519); read only, never created here.
std::filesystem::path ResolveUserConfigDirectory(const PathEnvironment& env);
// The file that holds the interface language: QV519.conf in the user configuration directory.
std::filesystem::path LanguageSettingsFile();

// A file the data directory lacks but the program directory ships (config.ini) is read from
// the program directory; everything is written to the data directory.
std::filesystem::path ResolveReadPath(const std::filesystem::path& dataDir,
                                      const std::filesystem::path& programDir,
                                      const std::string& name);

}  // namespace qv519
