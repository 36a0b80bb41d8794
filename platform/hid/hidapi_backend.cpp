/*
 * Turns hidapi's enumeration of hidraw nodes into one HidInterfaceInfo per top-level collection,
 * and opens a collection as a device that sees only its own input reports. enumerate() copies
 * hid_enumerate's entries, MapHidapiEntries groups them by node, and MapNode reads each node's
 * report descriptor from sysfs to decide the collections, usages and lengths, appending a
 * "#MI_xx&COLyy" tag to the node path. open() splits that tag off again with SplitCollectionPath,
 * opens the bare node (retrying with the enumerated spelling when only the letter case differs)
 * and wraps the handle in a CollectionDevice filtered by the collection's input report ids.
 * Feature transfers pass through without any filtering.
 */
#include "platform/hid/hidapi_backend.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "platform/hid/report_descriptor.h"

namespace qv519 {

namespace {

// The kernel's own limit for a report descriptor is 4096 bytes; anything far beyond is not one.
constexpr std::size_t kMaxDescriptorFileSize = 65536;

// ASCII only and independent of the locale, so tags and paths compare the same way on every
// system.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The sizes are compared first, so std::equal never reads past the end of b.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// nodeEntries must not be empty, since front() is read; MapHidapiEntries creates every group from
// at least one entry. All entries of a group share the node, so path, ids and interface number
// come from the first. Without a usable descriptor, each hidapi entry becomes one info numbered in
// order: two entries on "/dev/hidraw3", interface 1, give "/dev/hidraw3#MI_01&COL01" and
// "...&COL02", with both report lengths left at 0.
std::vector<HidInterfaceInfo> MapNode(const std::vector<HidapiEntry>& nodeEntries,
                                      const std::optional<std::vector<std::uint8_t>>& descriptor) {
    const HidapiEntry& first = nodeEntries.front();
    auto makeInfo = [&](int collection, std::uint16_t usagePage, std::uint16_t usage) {
        HidInterfaceInfo info;
        info.path = first.path + "#" + CollectionTag(first.interfaceNumber, collection);
        info.vendorId = first.vendorId;
        info.productId = first.productId;
        info.interfaceNumber = first.interfaceNumber;
        info.collection = collection;
        info.usagePage = usagePage;
        info.usage = usage;
        return info;
    };

    std::vector<HidInterfaceInfo> infos;
    // An absent descriptor yields a default result whose descriptor is empty, so it takes the same
    // fallback path as bytes that fail to parse.
    const ReportDescriptorResult parsed =
        descriptor ? ParseReportDescriptor(*descriptor) : ReportDescriptorResult{};
    if (!parsed.descriptor) {
        for (std::size_t i = 0; i < nodeEntries.size(); ++i) {
            infos.push_back(
                makeInfo(static_cast<int>(i + 1), nodeEntries[i].usagePage, nodeEntries[i].usage));
        }
        return infos;
    }

    // hidapi lists the same collections in the same order, but only the parsed descriptor
    // knows the lengths, so it is the one to follow.
    const std::vector<TopLevelCollection>& collections = parsed.descriptor->collections;
    for (std::size_t i = 0; i < collections.size(); ++i) {
        HidInterfaceInfo info =
            makeInfo(static_cast<int>(i + 1), collections[i].usagePage, collections[i].usage);
        info.inputReportLength = collections[i].MaxInputLength();
        info.featureReportLength = collections[i].MaxFeatureLength();
        // hidapi's feature calls always carry a report id byte, 0 when the device numbers
        // none of its reports; input reads return no such byte.
        if (!parsed.descriptor->usesReportIds && info.featureReportLength > 0) {
            // Example: a descriptor without report ids whose feature report holds 56 bits is
            // parsed as 7 bytes; this step makes it 8, the buffer size hidapi expects. The input
            // length is not raised.
            ++info.featureReportLength;
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

// Owns the raw node and adds the per-collection input filter; feature calls are forwarded with no
// check of the report id.
class CollectionDevice : public HidDevice {
  public:
    CollectionDevice(std::unique_ptr<RawHidDevice> raw,
                     std::optional<std::vector<std::uint8_t>> inputReportIds)
        : raw_(std::move(raw)), inputReportIds_(std::move(inputReportIds)) {}

    bool setFeature(std::span<const std::uint8_t> report) override {
        if (report.empty()) {
            return false;
        }
        // A short write counts as failure: hidapi's count must match the whole span, report id
        // byte included.
        return raw_->SendFeatureReport(report) == static_cast<int>(report.size());
    }

    int getFeature(std::span<std::uint8_t> report) override {
        if (report.empty()) {
            return -1;
        }
        // A failed call may have written into the buffer; the caller's stays as it was.
        std::vector<std::uint8_t> scratch(report.begin(), report.end());
        const int received = raw_->GetFeatureReport(scratch);
        if (received < 0) {
            return -1;
        }
        // Only the received bytes are copied, capped at the span, so bytes past a short reply keep
        // the caller's values as HidDevice requires.
        const std::size_t count = std::min(static_cast<std::size_t>(received), report.size());
        std::copy_n(scratch.begin(), count, report.begin());
        return static_cast<int>(count);
    }

    // Loops until a report with an accepted id arrives, the raw read fails or times out, or the
    // deadline passes. Each wait is recomputed from the time left, so foreign reports do not
    // stretch the total wait: with timeoutMs 100 and a foreign report at 40 ms, the next Read
    // waits about 60 ms. A negative timeoutMs passes -1 to Read, which blocks, and the deadline is
    // never consulted.
    int readInput(std::span<std::uint8_t> report, int timeoutMs) override {
        if (report.empty()) {
            return -1;
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // Reports go into scratch first, so a foreign report or a time-out leaves the caller's
        // buffer untouched.
        std::vector<std::uint8_t> scratch(report.size());
        for (;;) {
            int waitMs = -1;
            if (timeoutMs >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                // Past the deadline `left` is negative; clamping to 0 makes Read poll once instead
                // of blocking.
                waitMs =
                    static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
            }
            const int received = raw_->Read(scratch, waitMs);
            if (received <= 0) {
                return received < 0 ? -1 : 0;
            }
            // When the descriptor uses no report ids, CollectionInputReportIds gives nothing and
            // every report is accepted, so byte 0 is only compared against ids when it really is
            // one.
            if (Accepts(scratch[0])) {
                const std::size_t count =
                    std::min(static_cast<std::size_t>(received), report.size());
                std::copy_n(scratch.begin(), count, report.begin());
                return static_cast<int>(count);
            }
            // Another collection's report on the shared node: not ours, wait on.
            if (timeoutMs >= 0 && Clock::now() >= deadline) {
                return 0;
            }
        }
    }

  private:
    // No list accepts every report; an empty list, a collection without input reports, rejects all
    // of them, so readInput then returns only on time-out or error.
    bool Accepts(std::uint8_t reportId) const {
        return !inputReportIds_ || std::find(inputReportIds_->begin(), inputReportIds_->end(),
                                             reportId) != inputReportIds_->end();
    }

    std::unique_ptr<RawHidDevice> raw_;
    std::optional<std::vector<std::uint8_t>> inputReportIds_;
};

// Owns the handle from hid_open_path; copying is deleted so hid_close runs exactly once per
// handle.
class HidapiRawDevice : public RawHidDevice {
  public:
    explicit HidapiRawDevice(hid_device* handle) : handle_(handle) {}
    ~HidapiRawDevice() override { hid_close(handle_); }
    HidapiRawDevice(const HidapiRawDevice&) = delete;
    HidapiRawDevice& operator=(const HidapiRawDevice&) = delete;

    int SendFeatureReport(std::span<const std::uint8_t> report) override {
        return hid_send_feature_report(handle_, report.data(), report.size());
    }
    int GetFeatureReport(std::span<std::uint8_t> report) override {
        return hid_get_feature_report(handle_, report.data(), report.size());
    }
    int Read(std::span<std::uint8_t> report, int timeoutMs) override {
        return hid_read_timeout(handle_, report.data(), report.size(), timeoutMs);
    }

  private:
    hid_device* handle_;
};

class HidapiBackend : public HidBackend {
  public:
    // hid_init's result is kept; after a failure enumerate() returns an empty list and open()
    // returns nullptr.
    explicit HidapiBackend(std::string sysfsRoot)
        : sysfsRoot_(std::move(sysfsRoot)), initialized_(hid_init() == 0) {}

    std::vector<HidInterfaceInfo> enumerate() override {
        std::vector<HidapiEntry> entries;
        if (!initialized_) {
            return {};
        }
        // The list is freed right after its fields are copied into strings, so no pointer into it
        // outlives this call. Entries without a path are skipped.
        hid_device_info* list = hid_enumerate(0, 0);
        for (const hid_device_info* device = list; device != nullptr; device = device->next) {
            if (device->path == nullptr) {
                continue;
            }
            entries.push_back(HidapiEntry{device->path, device->vendor_id, device->product_id,
                                          device->interface_number, device->usage_page,
                                          device->usage});
        }
        hid_free_enumeration(list);
        // The descriptor is read once per node, under sysfsRoot_, so tests can point it at a
        // directory tree of their own.
        return MapHidapiEntries(entries, [this](const std::string& node) {
            return ReadReportDescriptor(sysfsRoot_, node);
        });
    }

    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info) override {
        if (!initialized_) {
            return nullptr;
        }
        // An untagged path gives collection 0: the node is opened as given and no input filter is
        // applied.
        CollectionPath target = SplitCollectionPath(info.path);
        hid_device* handle = hid_open_path(target.node.c_str());
        if (handle == nullptr) {
            // Callers may hold the path upper-cased; the system's spelling is in the list.
            const std::vector<HidInterfaceInfo> infos = enumerate();
            const std::optional<std::string> resolved = ResolvePathIgnoringCase(infos, info.path);
            if (resolved && *resolved != info.path) {
                target = SplitCollectionPath(*resolved);
                handle = hid_open_path(target.node.c_str());
            }
        }
        if (handle == nullptr) {
            return nullptr;
        }
        std::optional<std::vector<std::uint8_t>> inputReportIds;
        // The descriptor is read again here; if it cannot be read or parsed, inputReportIds stays
        // empty and every input report is kept.
        if (target.collection > 0) {
            if (const auto descriptor = ReadReportDescriptor(sysfsRoot_, target.node)) {
                inputReportIds = CollectionInputReportIds(*descriptor, target.collection);
            }
        }
        return MakeCollectionDevice(std::make_unique<HidapiRawDevice>(handle),
                                    std::move(inputReportIds));
    }

  private:
    std::string sysfsRoot_;
    bool initialized_;
};

}  // namespace

// Uses the last path component: "/dev/hidraw3" gives
// "<root>/class/hidraw/hidraw3/device/report_descriptor". "hidraw" alone, "hidraw3a" or "../x"
// give nothing.
std::optional<std::string> ReportDescriptorPath(const std::string& sysfsRoot,
                                                const std::string& nodePath) {
    const std::size_t slash = nodePath.rfind('/');
    const std::string name = slash == std::string::npos ? nodePath : nodePath.substr(slash + 1);
    static const std::string kPrefix = "hidraw";
    // Only "hidraw<digits>": the name becomes part of a file path.
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        !std::all_of(name.begin() + static_cast<long>(kPrefix.size()), name.end(), IsDigit)) {
        return std::nullopt;
    }
    return sysfsRoot + "/class/hidraw/" + name + "/device/report_descriptor";
}

std::optional<std::vector<std::uint8_t>> ReadReportDescriptor(const std::string& sysfsRoot,
                                                              const std::string& nodePath) {
    const std::optional<std::string> path = ReportDescriptorPath(sysfsRoot, nodePath);
    if (!path) {
        return std::nullopt;
    }
    std::ifstream file(*path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // The buffer is one byte larger than the limit: if the read fills it, the file is too big and
    // is rejected instead of being cut short. A short read sets eof and fail but not bad, so only
    // bad() means an error.
    std::vector<std::uint8_t> bytes(kMaxDescriptorFileSize + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(file.gcount());
    if (count > kMaxDescriptorFileSize) {
        return std::nullopt;
    }
    bytes.resize(count);
    return bytes;
}

// Groups by exact path string with a linear search; readDescriptor is called once per node, in
// first-appearance order.
std::vector<HidInterfaceInfo> MapHidapiEntries(std::span<const HidapiEntry> entries,
                                               const DescriptorReader& readDescriptor) {
    // Group by node, keeping the order in which nodes first appear.
    std::vector<std::vector<HidapiEntry>> nodes;
    for (const HidapiEntry& entry : entries) {
        auto node = std::find_if(nodes.begin(), nodes.end(), [&](const auto& group) {
            return group.front().path == entry.path;
        });
        if (node == nodes.end()) {
            nodes.push_back({entry});
        } else {
            node->push_back(entry);
        }
    }
    std::vector<HidInterfaceInfo> infos;
    for (const std::vector<HidapiEntry>& node : nodes) {
        std::vector<HidInterfaceInfo> nodeInfos = MapNode(node, readDescriptor(node.front().path));
        std::move(nodeInfos.begin(), nodeInfos.end(), std::back_inserter(infos));
    }
    return infos;
}

// Uses the last '#'. "/dev/hidraw3#mi_01&col03" gives node "/dev/hidraw3" and collection 3; the
// node keeps its letter case, only the tag is upper-cased. A tag not starting with "MI_", lacking
// "&COL", or with 0 or more than 4 digits after it leaves the whole path as the node with
// collection 0.
CollectionPath SplitCollectionPath(const std::string& path) {
    const std::size_t hash = path.rfind('#');
    if (hash == std::string::npos) {
        return CollectionPath{path, 0};
    }
    CollectionPath result{path.substr(0, hash), 0};
    std::string tag = path.substr(hash + 1);
    std::transform(tag.begin(), tag.end(), tag.begin(), AsciiUpper);
    const std::size_t col = tag.rfind("&COL");
    if (col == std::string::npos || tag.compare(0, 3, "MI_") != 0) {
        return CollectionPath{path, 0};  // a '#' that is no tag of ours
    }
    const std::string digits = tag.substr(col + 4);
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), IsDigit)) {
        return CollectionPath{path, 0};
    }
    // At most 4 digits, so std::stoi cannot go out of range; "0000" gives 0, which open() treats
    // like an untagged path.
    result.collection = std::stoi(digits);
    return result;
}

// Returns the first match in enumeration order.
std::optional<std::string> ResolvePathIgnoringCase(std::span<const HidInterfaceInfo> infos,
                                                   const std::string& path) {
    for (const HidInterfaceInfo& info : infos) {
        if (EqualIgnoringCase(info.path, path)) {
            return info.path;
        }
    }
    return std::nullopt;
}

// Collection 2 with report 3 (input) and report 4 (feature only) gives {3}. A descriptor without
// report ids gives nothing, since its reports carry no id byte to filter on.
std::optional<std::vector<std::uint8_t>> CollectionInputReportIds(
    std::span<const std::uint8_t> descriptor, int collection) {
    const ReportDescriptorResult parsed = ParseReportDescriptor(descriptor);
    if (!parsed.descriptor || !parsed.descriptor->usesReportIds || collection < 1 ||
        static_cast<std::size_t>(collection) > parsed.descriptor->collections.size()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> ids;
    for (const ReportLengths& report :
         parsed.descriptor->collections[static_cast<std::size_t>(collection - 1)].reports) {
        if (report.inputLength > 0) {
            ids.push_back(report.reportId);
        }
    }
    return ids;
}

std::unique_ptr<HidDevice> MakeCollectionDevice(
    std::unique_ptr<RawHidDevice> raw, std::optional<std::vector<std::uint8_t>> inputReportIds) {
    return std::make_unique<CollectionDevice>(std::move(raw), std::move(inputReportIds));
}

std::unique_ptr<HidBackend> CreateHidapiBackend(const std::string& sysfsRoot) {
    return std::make_unique<HidapiBackend>(sysfsRoot);
}

}  // namespace qv519
