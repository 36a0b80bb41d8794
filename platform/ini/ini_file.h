// Profile (INI) files read and written the way the Windows private-profile calls do, so a
// config.ini edited on either system means the same on both. Plain C++.
//
// - Sections and keys are matched without regard to ASCII case; the first matching section,
//   and the first matching key in it, count. Names may hold spaces ("serial number Increase");
//   whitespace around a key, around a value and inside the brackets is not part of them.
// - A value enclosed in a pair of matching quotes (' or ") is read without them.
// - Lines starting with ';' are comments; lines without '=' carry no value.
// - A missing or unreadable file, section or key reads as the default.
// - A write changes only the value of the key's line, or inserts one line (and a section
//   header when the section is missing); every other byte of the file stays as it was, line
//   ends included. It goes through a temporary file renamed over the old one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths/atomic_file.h"

namespace qv519 {

// The value of `key` in `section` of the profile text, or nullopt when there is none.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// The profile text with `key` in `section` set to `value`; see the write rules above. The
// caller has checked the names and the value with ValidateProfileEntry.
std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value);

// Why the entry cannot be stored without changing the file's structure (a line break anywhere,
// an empty key, '=' in the key, ']' in the section name, a key starting with ';' or '['), or
// empty when it can.
std::string ValidateProfileEntry(std::string_view section, std::string_view key,
                                 std::string_view value);

// Leading decimal digits, with an optional sign: "12abc" gives 12, "0010" gives 10. A value
// without leading digits gives `defaultValue`; one beyond the range of int is clamped.
int ParseProfileInt(std::string_view value, int defaultValue);

std::string GetProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::string_view defaultValue);
int GetProfileInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
                  int defaultValue);

// Creates the file when it is missing. Fails, leaving the file untouched, when the existing
// file cannot be read or the entry does not pass ValidateProfileEntry.
FileWriteResult WriteProfileString(const std::filesystem::path& file, std::string_view section,
                                   std::string_view key, std::string_view value);

}  // namespace qv519
