/*
 * Builds HID report descriptor bytes for one interface from a collection table, through a small
 * Writer that emits short items. For each matching collection, BuildReportDescriptor opens an
 * application collection, sets 8-bit fields over 0 to 255, lets Report add an input report and a
 * feature report of vendor data bytes, and closes the collection. TableInterfaces lists the
 * distinct interface numbers, so a caller can build one descriptor per interface.
 */
#include "tools/virtual_keyboard/report_descriptor_gen.h"

#include <algorithm>

namespace qv519::vkbd {

namespace {

// Short items: prefix = tag << 4 | type << 2 | size code (1, 2 bytes = code 1, 2).
constexpr std::uint8_t kMain = 0x00;
constexpr std::uint8_t kGlobal = 0x04;
constexpr std::uint8_t kLocal = 0x08;

constexpr std::uint8_t kTagInput = 0x80;
constexpr std::uint8_t kTagFeature = 0xB0;
constexpr std::uint8_t kTagCollection = 0xA0;
constexpr std::uint8_t kTagEndCollection = 0xC0;
constexpr std::uint8_t kTagUsagePage = 0x00;
constexpr std::uint8_t kTagLogicalMinimum = 0x10;
constexpr std::uint8_t kTagLogicalMaximum = 0x20;
constexpr std::uint8_t kTagReportSize = 0x70;
constexpr std::uint8_t kTagReportId = 0x80;
constexpr std::uint8_t kTagReportCount = 0x90;
constexpr std::uint8_t kTagUsage = 0x00;

constexpr std::uint8_t kApplication = 0x01;
constexpr std::uint8_t kDataVariableAbsolute = 0x02;
constexpr std::uint16_t kVendorPage = 0xFF00;
constexpr std::uint16_t kVendorDataUsage = 0x01;

class Writer {
  public:
    // The shortest encoding. Values are unsigned here: a one-byte item above 0x7F would read
    // as negative where the item is signed (logical extents), so callers pass `forceWide`.
    void Item(std::uint8_t tagAndType, std::uint32_t value, bool forceWide = false) {
        // Up to 0xFF takes one data byte (size code 1); anything larger takes two bytes, low byte
        // first (size code 2), and bits above 16 are dropped. For example, usage page 0xFF00 as a
        // global item gives 0x06 0x00 0xFF.
        if (value <= 0xFF && !forceWide) {
            bytes_.push_back(static_cast<std::uint8_t>(tagAndType | 1));
            bytes_.push_back(static_cast<std::uint8_t>(value));
        } else {
            bytes_.push_back(static_cast<std::uint8_t>(tagAndType | 2));
            bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
            bytes_.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
        }
    }
    // A prefix with size code 0 and no data, as End Collection (0xC0) needs.
    void Bare(std::uint8_t tagAndType) { bytes_.push_back(tagAndType); }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

// One report of `length` bytes (report id included when `reportId` is not 0).
void Report(Writer& out, std::uint8_t mainTag, std::uint8_t reportId, int length) {
    // `length` counts the report id byte when there is one: 65 with an id gives 64 data fields. A
    // length that leaves no data bytes adds no report at all.
    const int dataBytes = reportId != 0 ? length - 1 : length;
    if (dataBytes <= 0) {
        return;
    }
    if (reportId != 0) {
        out.Item(kTagReportId | kGlobal, reportId);
    }
    out.Item(kTagUsagePage | kGlobal, kVendorPage);
    out.Item(kTagUsage | kLocal, kVendorDataUsage);
    // Report Size 8, set by the caller, is a global item and stays in effect, so the count of
    // fields equals the count of data bytes.
    out.Item(kTagReportCount | kGlobal, static_cast<std::uint32_t>(dataBytes));
    out.Item(mainTag | kMain, kDataVariableAbsolute);
}

}  // namespace

// Duplicates are removed by a linear find, then the numbers are sorted: interfaces 1, 0, 1 give
// {0, 1}.
std::vector<int> TableInterfaces(std::span<const CollectionInfo> table) {
    std::vector<int> interfaces;
    for (const CollectionInfo& c : table) {
        if (std::find(interfaces.begin(), interfaces.end(), c.interfaceNumber) ==
            interfaces.end()) {
            interfaces.push_back(c.interfaceNumber);
        }
    }
    std::sort(interfaces.begin(), interfaces.end());
    return interfaces;
}

std::vector<std::uint8_t> BuildReportDescriptor(std::span<const CollectionInfo> table,
                                                int interfaceNumber) {
    Writer out;
    bool any = false;
    for (const CollectionInfo& c : table) {
        if (c.interfaceNumber != interfaceNumber) {
            continue;
        }
        any = true;
        out.Item(kTagUsagePage | kGlobal, c.usagePage);
        out.Item(kTagUsage | kLocal, c.usage);
        out.Item(kTagCollection | kMain, kApplication);
        // 8-bit fields over the whole byte range.
        out.Item(kTagLogicalMinimum | kGlobal, 0);
        // With forceWide, 0xFF is written as 0x26 0xFF 0x00 and reads as 255; the one-byte form
        // would read as -1 for this signed item.
        out.Item(kTagLogicalMaximum | kGlobal, 0xFF, true);
        out.Item(kTagReportSize | kGlobal, 8);
        Report(out, kTagInput, c.inputReportId, c.inputReportLength);
        Report(out, kTagFeature, c.featureReportId, c.featureReportLength);
        out.Bare(kTagEndCollection | kMain);
    }
    // An interface with no matching collection gets an empty descriptor.
    return any ? out.Take() : std::vector<std::uint8_t>{};
}

}  // namespace qv519::vkbd
