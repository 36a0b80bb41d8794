#include "platform/hid/hid.h"

#include <cstdio>

namespace qv519 {

std::string CollectionTag(int interfaceNumber, int collection) {
    // Two digits each, as the device link searches for them in upper-cased paths. An unknown
    // interface (-1) prints as "-1", which never matches a real interface's tag.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "MI_%02d&COL%02d", interfaceNumber, collection);
    return buffer;
}

}  // namespace qv519
