/*
 * Parses a HID report descriptor item by item, keeping the global state (with a push/pop stack),
 * the first usages of the current local block and the collection depth. Each collection opened at
 * depth 0 becomes a top-level entry with its usage; every input, output or feature item adds its
 * bits to the report of the current id in the last top-level collection. After the walk the bit
 * totals become byte lengths, adding one byte per report when any Report ID item appeared. Each
 * structural error stops the walk at once and returns only a message with the offset.
 */
#include "platform/hid/report_descriptor.h"

#include <algorithm>

namespace qv519 {

namespace {

// Item prefix: bits 0-1 size code (3 means 4 bytes), bits 2-3 type, bits 4-7 tag.
enum ItemType : int { TYPE_MAIN = 0, TYPE_GLOBAL = 1, TYPE_LOCAL = 2, TYPE_RESERVED = 3 };

// Bits 4-7 of a main item's prefix: 0x81 has size code 1, type 0 (main) and tag 8, an Input item
// with one data byte.
enum MainTag : int {
    MAIN_INPUT = 0x8,
    MAIN_OUTPUT = 0x9,
    MAIN_COLLECTION = 0xA,
    MAIN_FEATURE = 0xB,
    MAIN_END_COLLECTION = 0xC,
};

enum GlobalTag : int {
    GLOBAL_USAGE_PAGE = 0x0,
    GLOBAL_REPORT_SIZE = 0x7,
    GLOBAL_REPORT_ID = 0x8,
    GLOBAL_REPORT_COUNT = 0x9,
    GLOBAL_PUSH = 0xA,
    GLOBAL_POP = 0xB,
};

enum LocalTag : int { LOCAL_USAGE = 0x0, LOCAL_USAGE_MINIMUM = 0x1 };

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::size_t kMaxPushDepth = 16;
// 65536 bytes, so 524288 bits per report of one kind.
constexpr std::uint64_t kMaxReportBits = static_cast<std::uint64_t>(kMaxReportBytes) * 8;

// Only the globals that affect lengths or collection usages; Push and Pop save and restore all
// four together.
struct GlobalState {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// A usage as declared: a 4-byte item carries its own page in the high half ("extended").
struct DeclaredUsage {
    // The item's raw data; when extended, the high 16 bits are the page and the low 16 the usage.
    std::uint32_t value = 0;
    bool extended = false;
};

// Reset after every main item, so a usage can name only the collection or report item that follows
// it.
struct LocalState {
    std::optional<DeclaredUsage> usage;         // the first Usage item
    std::optional<DeclaredUsage> usageMinimum;  // the first Usage Minimum item
};

// Arrays indexed as KindOf maps the main tag. `present` lets a report declared with 0 bits still
// get a length (the id byte).
struct ReportBits {
    std::uint8_t reportId = 0;
    std::uint64_t bits[3] = {0, 0, 0};  // input, output, feature
    bool present[3] = {false, false, false};
};

struct CollectionBits {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::vector<ReportBits> reports;
};

// Only called for Input, Output and Feature tags, so the default case is Feature.
int KindOf(int mainTag) {
    switch (mainTag) {
        case MAIN_INPUT:
            return 0;
        case MAIN_OUTPUT:
            return 1;
        default:
            return 2;
    }
}

std::string At(std::size_t offset) {
    return " at offset " + std::to_string(offset);
}

// 20 input bits with report ids give (20 + 7) / 8 = 3, plus 1 = 4 bytes. The total is at most
// 524288 bits, so the result fits an int.
int ToBytes(const ReportBits& report, int kind, bool usesReportIds) {
    if (!report.present[kind]) {
        return 0;
    }
    return static_cast<int>((report.bits[kind] + 7) / 8) + (usesReportIds ? 1 : 0);
}

ReportDescriptorResult Failure(std::string message) {
    ReportDescriptorResult result;
    result.error = std::move(message);
    return result;
}

}  // namespace

// 0 when the collection has no reports; the same holds for the other two lengths.
int TopLevelCollection::MaxInputLength() const {
    int length = 0;
    for (const ReportLengths& report : reports) {
        length = std::max(length, report.inputLength);
    }
    return length;
}

int TopLevelCollection::MaxOutputLength() const {
    int length = 0;
    for (const ReportLengths& report : reports) {
        length = std::max(length, report.outputLength);
    }
    return length;
}

int TopLevelCollection::MaxFeatureLength() const {
    int length = 0;
    for (const ReportLengths& report : reports) {
        length = std::max(length, report.featureLength);
    }
    return length;
}

// True only for a report of this id that has input items; feature-only ids do not count.
bool TopLevelCollection::HasInputReport(std::uint8_t reportId) const {
    return std::any_of(reports.begin(), reports.end(), [&](const ReportLengths& report) {
        return report.reportId == reportId && report.inputLength > 0;
    });
}

bool TopLevelCollection::HasFeatureReport(std::uint8_t reportId) const {
    return std::any_of(reports.begin(), reports.end(), [&](const ReportLengths& report) {
        return report.reportId == reportId && report.featureLength > 0;
    });
}

ReportDescriptorResult ParseReportDescriptor(std::span<const std::uint8_t> bytes) {
    GlobalState global;
    std::vector<GlobalState> globalStack;
    LocalState local;
    std::vector<CollectionBits> collections;
    int depth = 0;
    bool usesReportIds = false;

    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::uint8_t prefix = bytes[offset];
        if (prefix == kLongItemPrefix) {
            // Long items: prefix, data size, tag, data. No standard one exists; skip them.
            if (bytes.size() - offset < 3 || bytes.size() - offset - 3 < bytes[offset + 1]) {
                return Failure("truncated long item" + At(offset));
            }
            offset += 3 + static_cast<std::size_t>(bytes[offset + 1]);
            continue;
        }

        // 0x75 has size code 1, type 1 (global) and tag 7, Report Size with one data byte; size
        // code 3 means 4 bytes, not 3.
        const std::size_t sizeCode = prefix & 0x3;
        const std::size_t dataSize = sizeCode == 3 ? 4 : sizeCode;
        const int type = (prefix >> 2) & 0x3;
        const int tag = (prefix >> 4) & 0xF;
        if (bytes.size() - offset - 1 < dataSize) {
            return Failure("truncated item" + At(offset));
        }
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < dataSize; ++i) {
            // Little-endian and unsigned: signed values such as a negative logical minimum are not
            // sign-extended, which matters nowhere here since those items are ignored.
            data |= static_cast<std::uint32_t>(bytes[offset + 1 + i]) << (8 * i);
        }
        const std::size_t itemOffset = offset;
        offset += 1 + dataSize;

        if (type == TYPE_MAIN) {
            if (tag == MAIN_COLLECTION) {
                // Nested collections only change the depth; their report items go into the
                // enclosing top-level collection.
                if (depth == 0) {
                    CollectionBits collection;
                    const std::optional<DeclaredUsage>& declared =
                        local.usage ? local.usage : local.usageMinimum;
                    if (declared) {
                        // A 4-byte usage 0xFF600001 gives page 0xFF60 and usage 1, whatever the
                        // current Usage Page.
                        collection.usage = static_cast<std::uint16_t>(declared->value & 0xFFFF);
                        collection.usagePage =
                            declared->extended ? static_cast<std::uint16_t>(declared->value >> 16)
                                               : global.usagePage;
                    } else {
                        collection.usagePage = global.usagePage;
                    }
                    collections.push_back(std::move(collection));
                }
                ++depth;
            } else if (tag == MAIN_END_COLLECTION) {
                if (depth == 0) {
                    return Failure("end collection without a collection" + At(itemOffset));
                }
                --depth;
            } else if (tag == MAIN_INPUT || tag == MAIN_OUTPUT || tag == MAIN_FEATURE) {
                if (depth == 0) {
                    return Failure("report item outside a collection" + At(itemOffset));
                }
                // Reports are keyed by the current report id, 0 throughout when no ids are used.
                // Items with the same id add up: input Size 8 Count 6, then Size 1 Count 3, under
                // id 2 make 51 bits, 7 bytes plus the id byte = 8.
                std::vector<ReportBits>& reports = collections.back().reports;
                auto report = std::find_if(
                    reports.begin(), reports.end(),
                    [&](const ReportBits& r) { return r.reportId == global.reportId; });
                if (report == reports.end()) {
                    reports.push_back(
                        ReportBits{global.reportId, {0, 0, 0}, {false, false, false}});
                    report = reports.end() - 1;
                }
                const int kind = KindOf(tag);
                // Both factors are below 2^32, so neither the product nor the sum overflows
                // while the running total stays below the limit.
                report->bits[kind] += static_cast<std::uint64_t>(global.reportSize) *
                                      static_cast<std::uint64_t>(global.reportCount);
                report->present[kind] = true;
                if (report->bits[kind] > kMaxReportBits) {
                    return Failure("report " + std::to_string(global.reportId) + " too long" +
                                   At(itemOffset));
                }
            }
            // Local items apply to the next main item only, whatever its tag.
            local = LocalState{};
        } else if (type == TYPE_GLOBAL) {
            switch (tag) {
                case GLOBAL_USAGE_PAGE:
                    global.usagePage = static_cast<std::uint16_t>(data & 0xFFFF);
                    break;
                case GLOBAL_REPORT_SIZE:
                    global.reportSize = data;
                    break;
                case GLOBAL_REPORT_ID:
                    // 0 does not count as a report id, and larger values do not fit a byte. Once
                    // one id appears, the whole descriptor counts as using ids, so reports
                    // declared before it keep id 0 and still get the extra byte.
                    if (data == 0 || data > 0xFF) {
                        return Failure("invalid report id " + std::to_string(data) +
                                       At(itemOffset));
                    }
                    global.reportId = static_cast<std::uint8_t>(data);
                    usesReportIds = true;
                    break;
                case GLOBAL_REPORT_COUNT:
                    global.reportCount = data;
                    break;
                case GLOBAL_PUSH:
                    // The stack is capped at 16 saved states, which bounds memory for any input.
                    if (globalStack.size() == kMaxPushDepth) {
                        return Failure("push nested too deep" + At(itemOffset));
                    }
                    globalStack.push_back(global);
                    break;
                case GLOBAL_POP:
                    if (globalStack.empty()) {
                        return Failure("pop without push" + At(itemOffset));
                    }
                    global = globalStack.back();
                    globalStack.pop_back();
                    break;
                default:
                    break;  // logical/physical ranges, units: not needed for lengths
            }
        } else if (type == TYPE_LOCAL) {
            // Only the first Usage and the first Usage Minimum of a local block are kept; other
            // local tags, such as Usage Maximum, are ignored.
            const DeclaredUsage declared{data, dataSize == 4};
            if (tag == LOCAL_USAGE && !local.usage) {
                local.usage = declared;
            } else if (tag == LOCAL_USAGE_MINIMUM && !local.usageMinimum) {
                local.usageMinimum = declared;
            }
        }
        // TYPE_RESERVED short items carry no meaning yet; their size is known, so skip them.
    }

    // Both checks run only after the last item, so a descriptor may open and close several
    // top-level collections in turn.
    if (depth != 0) {
        return Failure("collection not closed at end of descriptor");
    }
    if (collections.empty()) {
        return Failure("no top-level collection");
    }

    ReportDescriptor descriptor;
    descriptor.usesReportIds = usesReportIds;
    for (const CollectionBits& bits : collections) {
        TopLevelCollection collection;
        collection.usagePage = bits.usagePage;
        collection.usage = bits.usage;
        for (const ReportBits& report : bits.reports) {
            // Lengths are derived only here, once usesReportIds is final for the whole descriptor.
            collection.reports.push_back(ReportLengths{
                report.reportId,
                ToBytes(report, 0, usesReportIds),
                ToBytes(report, 1, usesReportIds),
                ToBytes(report, 2, usesReportIds),
            });
        }
        descriptor.collections.push_back(std::move(collection));
    }
    ReportDescriptorResult result;
    result.descriptor = std::move(descriptor);
    return result;
}

}  // namespace qv519
