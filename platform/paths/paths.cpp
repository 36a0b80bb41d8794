/*
 * Chooses where the programs read and write their files, based on environment variables and the
 * executable's location. The Resolve functions take a PathEnvironment, so tests can supply their
 * own variables and writability check; the wrappers without arguments build one from the process
 * and /proc. The data directory is chosen in this order: an override, a writable program
 * directory, then the XDG data base. The chosen directory is created, and a failure to create it
 * is ignored.
 */
#include "platform/paths/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace qv519 {

namespace fs = std::filesystem;

namespace {

// An unset variable gives nullopt, while one set to empty gives an empty string, which the callers
// then treat as unset.
std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// An empty or relative XDG variable is invalid and counts as unset.
std::optional<fs::path> XdgBase(const std::optional<std::string>& value) {
    if (value && !value->empty() && fs::path(*value).is_absolute()) {
        return fs::path(*value);
    }
    return std::nullopt;
}

fs::path HomeRelative(const PathEnvironment& env, const char* relative) {
    // An unset or empty HOME falls back to "/", so the default data directory becomes
    // /.local/share/QV519.
    const std::string home = env.home && !env.home->empty() ? *env.home : std::string("/");
    return fs::path(home) / relative;
}

bool SystemWritable(const fs::path& dir) {
    // X_OK is needed as well as W_OK, because a directory without search permission cannot take
    // new files.
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

void CreateDirectories(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows later, when a file write fails
}

}  // namespace

fs::path ProgramDirectory() {
    std::error_code ec;
    // If /proc/self/exe cannot be read, the empty result tells ResolveDataDirectory and
    // ResolveReadPath to skip the program directory.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return exe.parent_path();
}

PathEnvironment CurrentPathEnvironment() {
    PathEnvironment env;
    env.dataDirOverride = Env("QV519_DATA_DIR");
    env.xdgDataHome = Env("XDG_DATA_HOME");
    env.xdgConfigHome = Env("XDG_CONFIG_HOME");
    env.home = Env("HOME");
    env.isWritable = SystemWritable;
    return env;
}

fs::path ResolveDataDirectory(const PathEnvironment& env, const fs::path& programDir) {
    // The override is used exactly as given, even when it is relative, unlike the XDG variables.
    if (env.dataDirOverride && !env.dataDirOverride->empty()) {
        const fs::path dir(*env.dataDirOverride);
        CreateDirectories(dir);
        return dir;
    }
    // A PathEnvironment built by hand without isWritable falls back to the system check.
    const auto& writable = env.isWritable ? env.isWritable : SystemWritable;
    if (!programDir.empty() && writable(programDir)) {
        return programDir;
    }
    const auto base = XdgBase(env.xdgDataHome);
    const fs::path dir = (base ? *base : HomeRelative(env, ".local/share")) / "QV519";
    CreateDirectories(dir);
    return dir;
}

fs::path DataDirectory() {
    return ResolveDataDirectory(CurrentPathEnvironment(), ProgramDirectory());
}

fs::path ResolveUserConfigDirectory(const PathEnvironment& env) {
    const auto base = XdgBase(env.xdgConfigHome);
    return (base ? *base : HomeRelative(env, ".config")) / "QV519";
}

fs::path LanguageSettingsFile() {
    return ResolveUserConfigDirectory(CurrentPathEnvironment()) / "QV519.conf";
}

fs::path ResolveReadPath(const fs::path& dataDir, const fs::path& programDir,
                         const std::string& name) {
    const fs::path inData = dataDir / name;
    std::error_code ec;
    // For example, config.ini missing from the data directory but shipped beside the executable is
    // read from there; when neither copy exists, the data path is returned.
    if (fs::exists(inData, ec) || programDir.empty()) {
        return inData;
    }
    const fs::path shipped = programDir / name;
    return fs::exists(shipped, ec) ? shipped : inData;
}

}  // namespace qv519
