// The hidapi backend on Linux hidraw. One hidraw node carries every top-level collection of a
// USB interface; this backend lists each collection as an entry of its own, with the
// collection tag appended to the node's path ("/dev/hidraw3#MI_01&COL03"), and gives each
// opened collection only its own input reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/hid.h"

namespace qv519 {

// `sysfsRoot` is where the nodes' report descriptors are read ("/sys"; a directory tree of
// the same shape in tests).
std::unique_ptr<HidBackend> CreateHidapiBackend(const std::string& sysfsRoot = "/sys");

// ---- Pieces of the backend that need no device, exposed for tests. ----

// One entry of hid_enumerate(), as far as the mapping uses it.
struct HidapiEntry {
    std::string path;  // the hidraw node, "/dev/hidraw3"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int interfaceNumber = -1;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// "<root>/class/hidraw/hidraw3/device/report_descriptor" for "/dev/hidraw3"; nothing when the
// path does not end in a hidraw node name.
std::optional<std::string> ReportDescriptorPath(const std::string& sysfsRoot,
                                                const std::string& nodePath);
std::optional<std::vector<std::uint8_t>> ReadReportDescriptor(const std::string& sysfsRoot,
                                                              const std::string& nodePath);

using DescriptorReader =
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string& nodePath)>;

// One info per top-level collection of each node, in enumeration order. The parsed descriptor
// decides the collections, their usages and lengths; hidapi's entries give the ids and
// interface number. A node whose descriptor cannot be read or parsed keeps hidapi's own
// entries, numbered in order, without report lengths.
std::vector<HidInterfaceInfo> MapHidapiEntries(std::span<const HidapiEntry> entries,
                                               const DescriptorReader& readDescriptor);

// A collection path split into the node and the collection number of its tag (0 when the
// path carries no tag). The tag is read in any letter case.
struct CollectionPath {
    std::string node;
    int collection = 0;
};
CollectionPath SplitCollectionPath(const std::string& path);

// The enumerated path equal to `path` ignoring ASCII case, if any.
std::optional<std::string> ResolvePathIgnoringCase(std::span<const HidInterfaceInfo> infos,
                                                   const std::string& path);

// The input report ids that belong to `collection` (1-based); nothing when every report
// should be accepted (unparsable descriptor, no report ids, no such collection).
std::optional<std::vector<std::uint8_t>> CollectionInputReportIds(
    std::span<const std::uint8_t> descriptor, int collection);

// The transfers of an open hidraw node, as hidapi returns them.
class RawHidDevice {
  public:
    virtual ~RawHidDevice() = default;
    virtual int SendFeatureReport(std::span<const std::uint8_t> report) = 0;
    virtual int GetFeatureReport(std::span<std::uint8_t> report) = 0;
    // hid_read_timeout: bytes read, 0 on time-out, -1 on error; a negative timeout blocks.
    virtual int Read(std::span<std::uint8_t> report, int timeoutMs) = 0;
};

// One collection of an open node: input reports whose id is not in `inputReportIds` are
// dropped (nothing: keep all).
std::unique_ptr<HidDevice> MakeCollectionDevice(
    std::unique_ptr<RawHidDevice> raw, std::optional<std::vector<std::uint8_t>> inputReportIds);

}  // namespace qv519
