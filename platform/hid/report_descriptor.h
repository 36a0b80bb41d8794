// A small HID report-descriptor parser: the top-level collections of a descriptor, each with
// its usage and the lengths of its reports. Plain C++, no dependencies; any byte sequence is
// safe to pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv519 {

// Lengths are in bytes: the report's bits summed over its main items and rounded up, plus the
// report id byte when the descriptor uses report ids. 0 when the report has no such items.
struct ReportLengths {
    std::uint8_t reportId = 0;  // 0 when the descriptor uses no report ids
    int inputLength = 0;
    int outputLength = 0;
    int featureLength = 0;
};

struct TopLevelCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::vector<ReportLengths> reports;  // in order of first appearance

    // The longest report of each kind, as the platform's capabilities report it.
    int MaxInputLength() const;
    int MaxOutputLength() const;
    int MaxFeatureLength() const;
    bool HasInputReport(std::uint8_t reportId) const;
    bool HasFeatureReport(std::uint8_t reportId) const;
};

struct ReportDescriptor {
    bool usesReportIds = false;
    std::vector<TopLevelCollection> collections;  // in descriptor order
};

struct ReportDescriptorResult {
    std::optional<ReportDescriptor> descriptor;  // empty when the bytes are malformed
    std::string error;                           // why, when `descriptor` is empty
};

// Parses short items (main, global with push/pop, local incl. 32-bit extended usages) and
// skips long items. Truncated items, unbalanced collections or push/pop, report id 0 and
// reports above kMaxReportBytes are errors; reserved items are skipped.
ReportDescriptorResult ParseReportDescriptor(std::span<const std::uint8_t> bytes);

// hidraw's largest report is far below this; a descriptor asking for more is malformed.
inline constexpr int kMaxReportBytes = 65536;

}  // namespace qv519
