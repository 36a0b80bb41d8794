/*
 * Picks the HID backend from the environment: a QV519_HID value starting with "virtual:" gives the
 * virtual backend, with the rest as its argument. Anything else, or no value, gives hidapi.
 */
#include <cstdlib>
#include <string>

#include "platform/hid/hid.h"
#include "platform/hid/hidapi_backend.h"
#include "platform/hid/trace.h"
#include "platform/hid/virtual_backend.h"

namespace qv519 {

std::unique_ptr<HidBackend> CreateHidBackendFromEnvironment() {
    static const std::string kVirtualPrefix = "virtual:";
    const char* selected = std::getenv("QV519_HID");
    const std::string choice = selected != nullptr ? selected : "";

    std::unique_ptr<HidBackend> backend;
    if (choice.compare(0, kVirtualPrefix.size(), kVirtualPrefix) == 0) {
        backend = CreateVirtualBackend(choice.substr(kVirtualPrefix.size()));
    } else {
        backend = CreateHidapiBackend();
    }

    const char* trace = std::getenv("QV519_HID_TRACE");
    // Any non-empty QV519_HID_TRACE other than "0" wraps the backend for tracing.
    if (trace != nullptr && *trace != '\0' && std::string(trace) != "0") {
        backend = WrapWithTrace(std::move(backend));
    }
    return backend;
}

}  // namespace qv519
