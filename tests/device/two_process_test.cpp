// The device link in one process, the virtual keyboard server in another.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/vkbd_process.h"

namespace qv519 {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// Hex of the key table report in a dump, report id included.
std::string KeyTableHex(const std::string& dump) {
    const std::string key = "\"keyTable\":\"";
    const auto start = dump.find(key);
    if (start == std::string::npos)
        return {};
    const auto end = dump.find('"', start + key.size());
    return dump.substr(start + key.size(), end - start - key.size());
}

TEST(TwoProcesses, ReadAndWriteBackThroughTheSocketShowInTheDump) {
    testing::VkbdProcess server(QV519_VKBD, 1, {"--version", "1.6"});
    ASSERT_TRUE(server.ok());

    std::string out;
    const int rc =
        testing::RunProcess({QV519_DEVICE_CLIENT}, {"QV519_HID=" + server.hidSelector()}, &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "firmware 1.6 written ok\n");

    std::string dump;
    ASSERT_EQ(server.Control({"dump", "1"}, &dump), 0);
    const std::string table = KeyTableHex(dump);
    ASSERT_EQ(table.size(), 2050u);
    EXPECT_EQ(table.substr(0, 2), "06");
    EXPECT_EQ(table.substr(449 * 2, 2), "02");  // Neon
    EXPECT_EQ(table.substr(451 * 2, 2), "03");  // brightness
    // Start-up read: 9 GETs and 7 page selects; Save: 16 SETs.
    EXPECT_EQ(Count(dump, "\"dir\":\"get\""), 9u);
    EXPECT_EQ(Count(dump, "\"dir\":\"set\""), 23u);
    EXPECT_EQ(Count(dump, "\"ok\":false"), 0u);
    // Slot 7 travels in page 1, bytes 257-512, with its delay in 8-ms steps: 16 ms → 3.
    const auto pages = dump.find("\"pages\":[");
    ASSERT_NE(pages, std::string::npos);
    const auto page1 = dump.find('"', dump.find(',', pages) + 1) + 1;
    EXPECT_EQ(dump.substr(page1, 2), "04");
    EXPECT_EQ(dump.substr(page1 + 257 * 2, 12), "000000040003");
}

TEST(TwoProcesses, ClientWithoutServerFindsNoKeyboard) {
    std::string out;
    const int rc = testing::RunProcess({QV519_DEVICE_CLIENT},
                                       {"QV519_HID=virtual:/tmp/qv519-no-such-server.sock"}, &out);
    EXPECT_EQ(rc, 2);
}

}  // namespace
}  // namespace qv519
