// A second process for the two-process test: reads the keyboard's settings through whatever
// backend the environment selects, changes the effect to Neon at brightness 3, and writes the
// whole image back.
#include <cstdio>
#include <memory>

#include "config_app/device/device_link.h"
#include "platform/hid/hid.h"

int main() {
    auto backend = qv519::CreateHidBackendFromEnvironment();
    qv519::DeviceLink link(*backend);
    if (!link.OpenFeatureCollections()) {
        std::fprintf(stderr, "no keyboard\n");
        return 2;
    }
    auto state = std::make_unique<qv519::ConfigState>();
    link.ReadDeviceSettings(*state, {});
    state->image.effect() = 2;
    state->image.brightness() = 3;
    state->image.macroSlot(7)[3] = 0x04;  // one event, 16 ms
    state->image.macroSlot(7)[5] = 16;
    const bool ok = link.WriteAll(state->image);
    std::printf("firmware %d.%d written %s\n", state->firmwareVersion[0], state->firmwareVersion[1],
                ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
