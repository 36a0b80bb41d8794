/*
 * Prints ProgramDirectory() on one line for the paths test to capture.
 */
#include <cstdio>

#include "platform/paths/paths.h"

int main() {
    std::printf("%s\n", qv519::ProgramDirectory().c_str());
    return 0;
}
