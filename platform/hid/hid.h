// The HID layer: one entry per top-level collection, feature reports and input reports.
// Plain C++: the configuration and update programs reach every keyboard through these types,
// whatever backend (hidapi on hidraw, the virtual keyboard's socket, the in-process emulator)
// sits behind them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qv519 {

struct HidInterfaceInfo {
    // Unique per collection, even where the system gives one node to several collections:
    // the collection tag ("#MI_01&COL03") is part of it.
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int interfaceNumber = -1;  // -1 when the system does not know it (uhid)
    int collection = 0;        // 1-based index of the top-level collection in the descriptor
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    int inputReportLength = 0;    // longest input report, report id included; 0 when none
    int featureReportLength = 0;  // longest feature report, report id included; 0 when none
};

class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Byte 0 is the report id; the length includes it. True when the whole report went out.
    virtual bool setFeature(std::span<const std::uint8_t> report) = 0;
    // Byte 0 of `report` holds the report id on entry. On success the reply fills `report`
    // (a shorter reply leaves the rest as it was) and the number of bytes is returned; -1 on
    // failure, in which case `report` is unchanged.
    virtual int getFeature(std::span<std::uint8_t> report) = 0;
    // Waits up to timeoutMs for one of this collection's own input reports. Returns its length
    // (report id included), 0 on time-out, -1 on error (for example the device has gone).
    virtual int readInput(std::span<std::uint8_t> report, int timeoutMs) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual std::vector<HidInterfaceInfo> enumerate() = 0;
    // nullptr when the path cannot be opened.
    virtual std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info) = 0;
};

// The backend the environment asks for: QV519_HID=virtual:<socket path> selects the virtual
// keyboard, anything else (or nothing) the hidapi backend. Transfers are traced to stderr
// when QV519_HID_TRACE is set to a non-empty value other than "0".
std::unique_ptr<HidBackend> CreateHidBackendFromEnvironment();

// "MI_01&COL03" for interface 1, collection 3 (upper case, two digits each).
std::string CollectionTag(int interfaceNumber, int collection);

}  // namespace qv519
