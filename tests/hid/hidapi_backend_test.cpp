/*
 * Checks the Linux hidraw side of the HID backend without real hardware. A temporary directory
 * stands in for sysfs, a map-backed reader stands in for reading descriptors, and a scripted raw
 * device stands in for a node's transfers. The tests follow the backend's stages in order: finding
 * and reading a node's report descriptor, and turning hidapi's per-node listing into one interface
 * info per parsed top-level collection, each with a "#MI_xx&COLnn" path. They then split and
 * case-resolve those paths, and filter a node's reads down to one collection's input report ids.
 * Trace line formatting and opening a missing path come last.
 */
#include "platform/hid/hidapi_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/hid/trace.h"

namespace qv519 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads a whole fixture file from the descriptors directory under the build-supplied
// QV519_TEST_DATA path. A missing file fails the test through EXPECT_TRUE but still yields an
// empty vector, so later comparisons fail instead of crashing.
Bytes LoadDescriptor(const std::string& name) {
    std::ifstream file(std::string(QV519_TEST_DATA) + "/descriptors/" + name, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << name;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A sysfs tree in a temporary directory: class/hidraw/<node>/device/report_descriptor.
class FakeSysfs : public testing::Test {
  protected:
    // mkdtemp replaces the XXXXXX suffix in place, so pattern holds the created directory
    // afterwards. ASSERT_NE stops the test before root_ is used if creation failed, and each test
    // gets a fresh directory.
    void SetUp() override {
        char pattern[] = "/tmp/qv519_sysfs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    // Removes the whole temporary tree, including every node added by the test.
    void TearDown() override { fs::remove_all(root_); }

    // Creates the node's device directory and any missing parents, then writes the descriptor
    // bytes unchanged. An empty descriptor still leaves an empty report_descriptor file, which
    // lets the tests tell an empty file apart from a missing one.
    void AddNode(const std::string& node, const Bytes& descriptor) {
        const fs::path dir = fs::path(root_) / "class/hidraw" / node / "device";
        fs::create_directories(dir);
        std::ofstream file(dir / "report_descriptor", std::ios::binary);
        file.write(reinterpret_cast<const char*>(descriptor.data()),
                   static_cast<std::streamsize>(descriptor.size()));
    }

    // Absolute path of this test's temporary directory, passed to the backend as the sysfs root in
    // place of the real one.
    std::string root_;
};

// The device path /dev/hidraw3 maps to the node name hidraw3 under root_/class/hidraw, and the
// bytes read back must equal those written.
TEST_F(FakeSysfs, ReadsTheNodesReportDescriptor) {
    const Bytes descriptor = LoadDescriptor("vendor_seven_collections.bin");
    AddNode("hidraw3", descriptor);
    EXPECT_EQ(ReadReportDescriptor(root_, "/dev/hidraw3"), descriptor);
    EXPECT_EQ(ReportDescriptorPath(root_, "/dev/hidraw3"),
              root_ + "/class/hidraw/hidraw3/device/report_descriptor");
}

// No node was added, so there is no file to read; the result is an empty optional, not empty
// bytes.
TEST_F(FakeSysfs, MissingNodeGivesNoDescriptor) {
    EXPECT_FALSE(ReadReportDescriptor(root_, "/dev/hidraw9"));
}

// An existing but empty file reads as a present, zero-length descriptor, unlike the missing node
// above.
TEST_F(FakeSysfs, EmptyDescriptorFileReadsAsEmpty) {
    AddNode("hidraw0", {});
    const auto bytes = ReadReportDescriptor(root_, "/dev/hidraw0");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->empty());
}

// Only a node name of hidraw followed by digits, bare or under /dev/, gives a path. The refused
// cases cover a missing number, path traversal, wrong case, empty input, a lone slash, trailing
// characters, another device kind and a sign.
TEST(ReportDescriptorPath, RefusesNamesThatAreNoHidrawNode) {
    for (const char* path : {"/dev/hidraw", "/dev/hidraw3/../../etc", "/dev/HIDRAW3", "", "/",
                             "/dev/hidraw3x", "/dev/usb/hiddev0", "/dev/hidraw..", "hidraw-1"}) {
        EXPECT_FALSE(ReportDescriptorPath("/sys", path)) << path;
    }
    EXPECT_EQ(ReportDescriptorPath("/sys", "hidraw12"),
              "/sys/class/hidraw/hidraw12/device/report_descriptor");
}

// hidapi 0.13 lists each top-level collection of a node with the node's path.
std::vector<HidapiEntry> KeyboardEntries(const std::string& node, int interfaceNumber) {
    std::vector<HidapiEntry> entries;
    // One usage page and usage pair per top-level collection, in the order the seven-collection
    // fixture declares them, so entry i matches collection i + 1.
    const std::uint16_t usages[7][2] = {{0x0C, 0x01},   {0x01, 0x80}, {0xFF00, 0x01},
                                        {0xFF00, 0x02}, {0x01, 0x06}, {0xFF00, 0x03},
                                        {0xFF00, 0x04}};
    for (const auto& usage : usages) {
        // Every entry has the same node path, vendor id, product id and interface number; only the
        // usage differs.
        entries.push_back(HidapiEntry{node, 0x1C4F, 0x5CC4, interfaceNumber, usage[0], usage[1]});
    }
    return entries;
}

// Captures the map by value, so the returned reader outlives the caller's argument. A node missing
// from the map reads as nullopt, like an unreadable sysfs file, while a mapped node returns its
// bytes.
DescriptorReader ReaderFor(std::map<std::string, Bytes> descriptors) {
    return [descriptors](const std::string& node) -> std::optional<Bytes> {
        const auto it = descriptors.find(node);
        if (it == descriptors.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

// One expected interface. The vendor and product ids are given to ExpectInfos separately because
// all infos in one call share them.
struct ExpectedInfo {
    std::string path;
    int interfaceNumber;
    int collection;
    std::uint16_t usagePage;
    std::uint16_t usage;
    int inputReportLength;
    int featureReportLength;
};

// ASSERT_EQ on the sizes returns from this helper before any indexing, so a count mismatch cannot
// read past either vector. SCOPED_TRACE labels each failure with the expected path.
void ExpectInfos(const std::vector<HidInterfaceInfo>& infos,
                 const std::vector<ExpectedInfo>& expected, std::uint16_t vendorId,
                 std::uint16_t productId) {
    ASSERT_EQ(infos.size(), expected.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(infos[i].path, expected[i].path);
        EXPECT_EQ(infos[i].vendorId, vendorId);
        EXPECT_EQ(infos[i].productId, productId);
        EXPECT_EQ(infos[i].interfaceNumber, expected[i].interfaceNumber);
        EXPECT_EQ(infos[i].collection, expected[i].collection);
        EXPECT_EQ(infos[i].usagePage, expected[i].usagePage);
        EXPECT_EQ(infos[i].usage, expected[i].usage);
        EXPECT_EQ(infos[i].inputReportLength, expected[i].inputReportLength);
        EXPECT_EQ(infos[i].featureReportLength, expected[i].featureReportLength);
    }
}

// The parsed descriptor supplies the collection number, the COL suffix and both lengths. For
// example, collection 4 has only a feature report, so its input length is 0 and its feature length
// is 513, counting the report id byte.
TEST(MapHidapiEntries, GivesEachCollectionOfTheKeyboardItsTagUsageAndLengths) {
    const auto entries = KeyboardEntries("/dev/hidraw3", 1);
    const auto infos = MapHidapiEntries(
        entries, ReaderFor({{"/dev/hidraw3", LoadDescriptor("vendor_seven_collections.bin")}}));
    ExpectInfos(infos,
                {
                    {"/dev/hidraw3#MI_01&COL01", 1, 1, 0x0C, 0x01, 3, 0},
                    {"/dev/hidraw3#MI_01&COL02", 1, 2, 0x01, 0x80, 2, 0},
                    {"/dev/hidraw3#MI_01&COL03", 1, 3, 0xFF00, 0x01, 0, 8},
                    {"/dev/hidraw3#MI_01&COL04", 1, 4, 0xFF00, 0x02, 0, 513},
                    {"/dev/hidraw3#MI_01&COL05", 1, 5, 0x01, 0x06, 17, 0},
                    {"/dev/hidraw3#MI_01&COL06", 1, 6, 0xFF00, 0x03, 0, 1025},
                    {"/dev/hidraw3#MI_01&COL07", 1, 7, 0xFF00, 0x04, 29, 0},
                },
                0x1C4F, 0x5CC4);
}

// Collections are numbered from 1 again for each node, and infos appear in the order their nodes
// first appear in the entries. Each info keeps its own node's vendor and product ids.
TEST(MapHidapiEntries, KeepsNodeOrderAndNumbersCollectionsPerNode) {
    std::vector<HidapiEntry> entries = {
        {"/dev/hidraw2", 0x1C4F, 0x5CC4, 0, 0x01, 0x06},
        {"/dev/hidraw5", 0x046D, 0xC077, 0, 0x01, 0x06},
        {"/dev/hidraw5", 0x046D, 0xC077, 0, 0x01, 0x02},
    };
    const auto infos = MapHidapiEntries(
        entries, ReaderFor({{"/dev/hidraw2", LoadDescriptor("boot_keyboard.bin")},
                            {"/dev/hidraw5", LoadDescriptor("mouse_keyboard.bin")}}));
    ASSERT_EQ(infos.size(), 3u);
    ExpectInfos({infos[0]}, {{"/dev/hidraw2#MI_00&COL01", 0, 1, 0x01, 0x06, 8, 0}}, 0x1C4F, 0x5CC4);
    ExpectInfos({infos[1], infos[2]},
                {{"/dev/hidraw5#MI_00&COL01", 0, 1, 0x01, 0x06, 9, 0},
                 {"/dev/hidraw5#MI_00&COL02", 0, 2, 0x01, 0x02, 5, 0}},
                0x046D, 0xC077);
}

// The number of infos follows the seven collections in the descriptor, not the single hidapi
// entry. infos[5] is the sixth collection, hence COL06 and its 1025-byte feature report.
TEST(MapHidapiEntries, ParsedDescriptorWinsOverHidapisListing) {
    // hidapi saw one collection (a descriptor it could not fully parse); ours sees seven.
    const std::vector<HidapiEntry> entries = {{"/dev/hidraw3", 0x1C4F, 0x5CC4, 1, 0, 0}};
    const auto infos = MapHidapiEntries(
        entries, ReaderFor({{"/dev/hidraw3", LoadDescriptor("vendor_seven_collections.bin")}}));
    ASSERT_EQ(infos.size(), 7u);
    EXPECT_EQ(infos[5].path, "/dev/hidraw3#MI_01&COL06");
    EXPECT_EQ(infos[5].featureReportLength, 1025);
}

// An interface number of -1 is copied into the info unchanged and printed as MI_-1 in the path.
// The collection number still comes from the descriptor.
TEST(MapHidapiEntries, UnknownInterfaceNumberStaysUnknown) {
    const auto infos = MapHidapiEntries(
        KeyboardEntries("/dev/hidraw0", -1),
        ReaderFor({{"/dev/hidraw0", LoadDescriptor("vendor_seven_collections.bin")}}));
    ASSERT_EQ(infos.size(), 7u);
    EXPECT_EQ(infos[2].interfaceNumber, -1);
    EXPECT_EQ(infos[2].collection, 3);
    EXPECT_EQ(infos[2].path, "/dev/hidraw0#MI_-1&COL03");
}

// The expected feature length of 5 is the 4 feature bytes plus the zero id byte.
TEST(MapHidapiEntries, FeatureLengthCountsTheZeroIdByteWithoutReportIds) {
    // One collection, no report ids: 4 feature bytes travel behind a report id byte of 0.
    const Bytes descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08,
                              0x95, 0x04, 0xB1, 0x02, 0x95, 0x02, 0x81, 0x02, 0xC0};
    const auto infos = MapHidapiEntries(std::vector<HidapiEntry>{{"/dev/hidraw1", 1, 2, 0, 0, 0}},
                                        ReaderFor({{"/dev/hidraw1", descriptor}}));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].featureReportLength, 5);
    EXPECT_EQ(infos[0].inputReportLength, 2);
}

// hidraw1 has no descriptor in the reader, and hidraw4's bytes do not parse. In both cases
// hidapi's own entries pass through one to one, numbered per node from COL01 and with both lengths
// 0.
TEST(MapHidapiEntries, UnreadableOrMalformedDescriptorKeepsHidapisEntriesWithoutLengths) {
    const std::vector<HidapiEntry> entries = {
        {"/dev/hidraw1", 0x1C4F, 0x5CC4, 1, 0xFF00, 0x01},
        {"/dev/hidraw1", 0x1C4F, 0x5CC4, 1, 0xFF00, 0x02},
        {"/dev/hidraw4", 0x1C4F, 0x5CC4, 0, 0x01, 0x06},
    };
    const auto infos = MapHidapiEntries(entries, ReaderFor({{"/dev/hidraw4", {0xA1, 0x01}}}));
    ExpectInfos(infos,
                {{"/dev/hidraw1#MI_01&COL01", 1, 1, 0xFF00, 0x01, 0, 0},
                 {"/dev/hidraw1#MI_01&COL02", 1, 2, 0xFF00, 0x02, 0, 0},
                 {"/dev/hidraw4#MI_00&COL01", 0, 1, 0x01, 0x06, 0, 0}},
                0x1C4F, 0x5CC4);
}

// With no entries the reader is never needed, and the result is empty.
TEST(MapHidapiEntries, NoEntriesGiveNoInfos) {
    EXPECT_TRUE(MapHidapiEntries({}, ReaderFor({})).empty());
}

// A trailing #MI_xx&COLnn suffix, matched in any case, splits into the node before # and the
// number after COL, and the node keeps its own spelling. A path with no suffix, an empty or
// non-numeric number, some other suffix, or a six-digit number comes back whole as the node, with
// collection 0.
TEST(SplitCollectionPath, ReadsNodeAndCollectionInAnyCase) {
    const struct {
        const char* path;
        const char* node;
        int collection;
    } cases[] = {
        {"/dev/hidraw3#MI_01&COL07", "/dev/hidraw3", 7},
        {"/DEV/HIDRAW3#MI_01&COL07", "/DEV/HIDRAW3", 7},
        {"/dev/hidraw3#mi_01&col03", "/dev/hidraw3", 3},
        {"/dev/hidraw0#MI_-1&COL12", "/dev/hidraw0", 12},
        {"/dev/hidraw3", "/dev/hidraw3", 0},
        {"/dev/hidraw3#MI_01&COL", "/dev/hidraw3#MI_01&COL", 0},
        {"/dev/hidraw3#MI_01&COLx1", "/dev/hidraw3#MI_01&COLx1", 0},
        {"/dev/hidraw3#other", "/dev/hidraw3#other", 0},
        {"/dev/hidraw3#MI_01&COL123456", "/dev/hidraw3#MI_01&COL123456", 0},
    };
    for (const auto& c : cases) {
        const CollectionPath split = SplitCollectionPath(c.path);
        EXPECT_EQ(split.node, c.node) << c.path;
        EXPECT_EQ(split.collection, c.collection) << c.path;
    }
}

// Compares the given path with each info's path regardless of case and returns the info's own
// spelling. A path matching no info, including the bare node, gives nullopt.
TEST(ResolvePathIgnoringCase, FindsTheSystemsSpellingOfAnUpperCasedPath) {
    std::vector<HidInterfaceInfo> infos(2);
    infos[0].path = "/dev/hidraw3#MI_01&COL06";
    infos[1].path = "/dev/hidraw3#MI_01&COL07";
    EXPECT_EQ(ResolvePathIgnoringCase(infos, "/DEV/HIDRAW3#MI_01&COL07"),
              "/dev/hidraw3#MI_01&COL07");
    EXPECT_EQ(ResolvePathIgnoringCase(infos, "/dev/hidraw3#MI_01&COL06"),
              "/dev/hidraw3#MI_01&COL06");
    EXPECT_FALSE(ResolvePathIgnoringCase(infos, "/DEV/HIDRAW3#MI_01&COL08"));
    EXPECT_FALSE(ResolvePathIgnoringCase(infos, "/DEV/HIDRAW3"));
}

// The collection number is 1-based. Collections 7 and 5 each list their own single input id.
// Collection 3 has only a feature report, so its list is empty rather than absent. Collections 0
// and 8 are out of range for seven collections and give nullopt.
TEST(CollectionInputReportIds, ListsOnlyTheCollectionsOwnInputReports) {
    const Bytes descriptor = LoadDescriptor("vendor_seven_collections.bin");
    EXPECT_EQ(CollectionInputReportIds(descriptor, 7), Bytes{7});
    EXPECT_EQ(CollectionInputReportIds(descriptor, 5), Bytes{5});
    EXPECT_EQ(CollectionInputReportIds(descriptor, 3), Bytes{});  // feature only: no input
    EXPECT_FALSE(CollectionInputReportIds(descriptor, 0));
    EXPECT_FALSE(CollectionInputReportIds(descriptor, 8));
    // Without report ids every input report is the one collection's.
    EXPECT_FALSE(CollectionInputReportIds(LoadDescriptor("boot_keyboard.bin"), 1));
    // Bytes that do not parse give nullopt as well.
    EXPECT_FALSE(CollectionInputReportIds(Bytes{0xA1}, 1));
}

// A node's transfers, scripted: what each call returns and writes.
class FakeRawDevice : public RawHidDevice {
  public:
    // One scripted answer. The copy into the caller's buffer is cut at the buffer's size, so a
    // longer script never overruns it.
    struct Reply {
        int result;
        Bytes bytes;  // written into the buffer first, whatever the result
    };

    // Answers for Read and GetFeatureReport, taken front first. Once a queue is empty, each call
    // returns 0 and writes nothing.
    std::deque<Reply> reads;
    std::deque<Reply> featureGets;
    // Returned by every SendFeatureReport call; setFeature compares it with the report's size.
    int sendResult = 0;
    // Optional log of each sent report, owned by the test. When it is null, sends are not
    // recorded.
    std::vector<Bytes>* sent = nullptr;

    int SendFeatureReport(std::span<const std::uint8_t> report) override {
        if (sent != nullptr) {
            sent->emplace_back(report.begin(), report.end());
        }
        return sendResult;
    }
    int GetFeatureReport(std::span<std::uint8_t> report) override {
        return Next(featureGets, report);
    }
    // The time-out is ignored, because every call answers at once from the queue.
    int Read(std::span<std::uint8_t> report, int) override { return Next(reads, report); }

  private:
    // Copies the front reply's bytes before returning its result, so a failing result can still
    // leave written bytes behind. This is how the tests check that the device under test keeps
    // such bytes from the caller.
    static int Next(std::deque<Reply>& replies, std::span<std::uint8_t> report) {
        if (replies.empty()) {
            return 0;
        }
        const Reply reply = replies.front();
        replies.pop_front();
        std::copy_n(reply.bytes.begin(), std::min(reply.bytes.size(), report.size()),
                    report.begin());
        return reply.result;
    }
};

// A generous time-out: the fake answers at once, so it never runs out.
constexpr int kTimeoutMs = 60000;

// The filter is {7}. The reports starting with 1 and 5 are dropped, and the third, 4 bytes
// starting with 7, is returned. Bytes past its length keep their 0xAA fill.
TEST(CollectionDevice, ReadInputDropsOtherCollectionsReports) {
    auto raw = std::make_unique<FakeRawDevice>();
    raw->reads = {{3, {1, 0xE9, 0x00}}, {17, Bytes(17, 5)}, {4, {7, 0x01, 0x02, 0x03}}};
    auto device = MakeCollectionDevice(std::move(raw), Bytes{7});
    Bytes report(29, 0xAA);
    EXPECT_EQ(device->readInput(report, kTimeoutMs), 4);
    Bytes expected(29, 0xAA);
    expected[0] = 7;
    expected[1] = 0x01;
    expected[2] = 0x02;
    expected[3] = 0x03;
    EXPECT_EQ(report, expected);
}

// After one foreign report, a 0 result ends the call with 0. The expected buffer shows that the
// dropped report's bytes never reach the caller.
TEST(CollectionDevice, ReadInputTimeOutAfterForeignReportsLeavesBufferAlone) {
    auto raw = std::make_unique<FakeRawDevice>();
    raw->reads = {{3, {1, 0xE9, 0x00}}, {0, {}}};
    auto device = MakeCollectionDevice(std::move(raw), Bytes{7});
    Bytes report(29, 0xAA);
    EXPECT_EQ(device->readInput(report, kTimeoutMs), 0);
    EXPECT_EQ(report, Bytes(29, 0xAA));
}

// A negative raw result is passed back unchanged. The second call has no scripted read left, where
// the fake would return 0, so its -1 shows that an empty buffer is refused before any read.
TEST(CollectionDevice, ReadInputReportsErrors) {
    auto raw = std::make_unique<FakeRawDevice>();
    raw->reads = {{-1, {}}};
    auto device = MakeCollectionDevice(std::move(raw), Bytes{7});
    Bytes report(29, 0xAA);
    EXPECT_EQ(device->readInput(report, kTimeoutMs), -1);
    EXPECT_EQ(device->readInput(std::span<std::uint8_t>(), kTimeoutMs), -1);
}

// A nullopt filter keeps the first report whatever its first byte, here 2, and returns it
// unchanged.
TEST(CollectionDevice, ReadInputWithoutFilterKeepsEveryReport) {
    auto raw = std::make_unique<FakeRawDevice>();
    raw->reads = {{8, {0x02, 0x00, 0x04, 0, 0, 0, 0, 0}}};
    auto device = MakeCollectionDevice(std::move(raw), std::nullopt);
    Bytes report(8, 0xAA);
    EXPECT_EQ(device->readInput(report, kTimeoutMs), 8);
    EXPECT_EQ(report, (Bytes{0x02, 0x00, 0x04, 0, 0, 0, 0, 0}));
}

// The raw call wrote three bytes and then failed. The caller's report must still equal its earlier
// contents.
TEST(CollectionDevice, GetFeatureFailureLeavesBufferUnchanged) {
    auto raw = std::make_unique<FakeRawDevice>();
    raw->featureGets = {{-1, {0x03, 0xDE, 0xAD}}};  // the call scribbled, then failed
    auto device = MakeCollectionDevice(std::move(raw), std::nullopt);
    Bytes report = {0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    const Bytes before = report;
    EXPECT_EQ(device->getFeature(report), -1);
    EXPECT_EQ(report, before);
}

// The 4-byte result limits what reaches the caller to report[0..3]; the scripted 0xEE bytes past
// it are not copied, and the rest keeps its old values.
TEST(CollectionDevice, GetFeatureShortReplyFillsOnlyItsBytes) {
    auto raw = std::make_unique<FakeRawDevice>();
    raw->featureGets = {{4, {0x03, 0x01, 0x02, 0x03, 0xEE, 0xEE, 0xEE, 0xEE}}};
    auto device = MakeCollectionDevice(std::move(raw), std::nullopt);
    Bytes report = {0x03, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(device->getFeature(report), 4);
    EXPECT_EQ(report, (Bytes{0x03, 0x01, 0x02, 0x03, 0x33, 0x44, 0x55, 0x66}));
}

// setFeature is true only when the raw send returns the full size, here 8; 7, -1 and 0 all fail.
// Each case builds a new device so the log holds exactly one report. An empty report then returns
// false without reaching the raw device.
TEST(CollectionDevice, SetFeatureSucceedsOnlyWhenTheWholeReportWentOut) {
    const struct {
        int sendResult;
        bool expected;
    } cases[] = {{8, true}, {7, false}, {-1, false}, {0, false}};
    const Bytes report = {0x03, 0x41, 0, 0, 0, 0, 0, 0};
    for (const auto& c : cases) {
        std::vector<Bytes> sent;
        auto raw = std::make_unique<FakeRawDevice>();
        raw->sendResult = c.sendResult;
        raw->sent = &sent;
        auto device = MakeCollectionDevice(std::move(raw), std::nullopt);
        EXPECT_EQ(device->setFeature(report), c.expected) << c.sendResult;
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], report);
        EXPECT_FALSE(device->setFeature(std::span<const std::uint8_t>()));
        EXPECT_EQ(sent.size(), 1u);  // nothing sent for an empty report
    }
}

// A line holds the direction word (SET, GET or IN), the path, the requested length, the result,
// and the given bytes as space-separated upper-case hex. Length and result are printed as given
// even when they differ from the byte count, and no bytes leave data= empty.
TEST(FormatTransfer, WritesDirectionPathLengthResultAndHex) {
    const Bytes report = {0x03, 0x41, 0x00, 0xFF, 0x0A};
    EXPECT_EQ(FormatTransfer(TraceDirection::SET_FEATURE, "/dev/hidraw3#MI_01&COL03", 5, 5, report),
              "SET /dev/hidraw3#MI_01&COL03 len=5 result=5 data=03 41 00 FF 0A");
    EXPECT_EQ(FormatTransfer(TraceDirection::GET_FEATURE, "p", 513, -1, Bytes{0x04}),
              "GET p len=513 result=-1 data=04");
    EXPECT_EQ(FormatTransfer(TraceDirection::READ_INPUT, "p", 29, -1, {}),
              "IN p len=29 result=-1 data=");
    EXPECT_EQ(FormatOpen("/dev/hidraw3#MI_01&COL07", true), "OPEN /dev/hidraw3#MI_01&COL07 ok");
    EXPECT_EQ(FormatOpen("x", false), "OPEN x failed");
}

// The backend on this machine: a fake sysfs root and no hidraw devices must give no entries
// and no crash; a path that does not exist does not open.
TEST_F(FakeSysfs, BackendOpensNothingThatDoesNotExist) {
    // The backend is created on the empty temporary root; a path under it that names no node must
    // open to nullptr.
    auto backend = CreateHidapiBackend(root_);
    HidInterfaceInfo info;
    info.path = root_ + "/no_such_node#MI_01&COL07";
    EXPECT_EQ(backend->open(info), nullptr);
}

}  // namespace
}  // namespace qv519
