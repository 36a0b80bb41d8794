// The uhid front end's pieces that need no kernel: generated report descriptors, request
// routing and answers, and how the production hidapi mapping and collection search see a
// keyboard on uhid (interface number unknown).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "config_app/device/device_link.h"
#include "platform/hid/hidapi_backend.h"
#include "platform/hid/report_descriptor.h"
#include "tools/virtual_keyboard/report_descriptor_gen.h"
#include "tools/virtual_keyboard/uhid_device.h"

namespace qv519::vkbd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Descriptors ------------------------------------------------------------------------

class DescriptorRoundTrip : public testing::TestWithParam<Mode> {};

// For each interface the mode's table uses, builds that interface's descriptor, parses it with the
// production parser and checks it against the table rows of that interface. A parse failure shows
// parsed.error.
TEST_P(DescriptorRoundTrip, ParsesBackToTheCollectionTable) {
    const auto table = CollectionTable(GetParam());
    // TableInterfaces yields {0, 1} for NORMAL and {0} for BOOT, as the test further down checks.
    for (int interfaceNumber : TableInterfaces(table)) {
        SCOPED_TRACE("interface " + std::to_string(interfaceNumber));
        const ReportDescriptorResult parsed =
            ParseReportDescriptor(BuildReportDescriptor(table, interfaceNumber));
        ASSERT_TRUE(parsed.descriptor) << parsed.error;
        // Filtering keeps table order, so expected[i] is compared with the i-th parsed collection.
        // The builder therefore has to emit collections in table order.
        std::vector<CollectionInfo> expected;
        for (const CollectionInfo& c : table) {
            if (c.interfaceNumber == interfaceNumber) {
                expected.push_back(c);
            }
        }
        const auto& collections = parsed.descriptor->collections;
        ASSERT_EQ(collections.size(), expected.size());
        bool anyId = false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("collection " + std::to_string(expected[i].collection));
            const CollectionInfo& want = expected[i];
            const TopLevelCollection& got = collections[i];
            EXPECT_EQ(got.usagePage, want.usagePage);
            EXPECT_EQ(got.usage, want.usage);
            // The parser reports each collection's largest report of each kind, and these must
            // equal the table's lengths, for example 8 feature bytes for the command collection
            // and 29 input bytes for collection 7.
            EXPECT_EQ(got.MaxInputLength(), want.inputReportLength);
            EXPECT_EQ(got.MaxFeatureLength(), want.featureReportLength);
            // No table row declares an output report, so every parsed collection must come back
            // with an output length of 0.
            EXPECT_EQ(got.MaxOutputLength(), 0);
            // A report id of 0 means the row declares no id, so only nonzero ids are looked up.
            if (want.inputReportId != 0) {
                EXPECT_TRUE(got.HasInputReport(want.inputReportId));
            }
            if (want.featureReportId != 0) {
                EXPECT_TRUE(got.HasFeatureReport(want.featureReportId));
            }
            // usesReportIds applies to the whole descriptor: it is true once any collection of the
            // interface has an id. For NORMAL interface 0 it stays false, as the boot-keyboard
            // test shows.
            anyId = anyId || want.inputReportId != 0 || want.featureReportId != 0;
        }
        EXPECT_EQ(parsed.descriptor->usesReportIds, anyId);
    }
}

// Runs the round trip once per mode. The name lambda gives the instances readable suffixes, with
// Mode::BOOT shown as "BootLoader".
INSTANTIATE_TEST_SUITE_P(Modes, DescriptorRoundTrip, testing::Values(Mode::NORMAL, Mode::BOOT),
                         [](const auto& info) {
                             return info.param == Mode::NORMAL ? "Normal" : "BootLoader";
                         });

TEST(BuildReportDescriptor, EncodesTheBootCommandCollectionByteForByte) {
    // A single row with vendor page 0xFF00, usage 2, report id 5 and a 6-byte feature report. The
    // 6 includes the id byte, which is why the expected Report Count is 5.
    const CollectionInfo command[] = {{0, 2, 0xFF00, 0x0002, 0, 6, 0, 5}};
    const Bytes expected = {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x02,        // Usage 2
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        // Logical Minimum 0
        0x26, 0xFF, 0x00,  // Logical Maximum 255 (two bytes: one would read as -1)
        0x75, 0x08,        // Report Size 8
        0x85, 0x05,        // Report ID 5
        0x06, 0x00, 0xFF,  // Usage Page (vendor)
        0x09, 0x01,        // Usage 1
        0x95, 0x05,        // Report Count 5
        0xB1, 0x02,        // Feature (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
    // Interface 0 is asked for because the row sits on interface 0; any other number would select
    // no rows.
    EXPECT_EQ(BuildReportDescriptor(command, 0), expected);
}

TEST(BuildReportDescriptor, CountsAboveOneByteTakeATwoByteItem) {
    // A 2050-byte feature report minus its id byte needs a count of 2049 = 0x0801. That does not
    // fit the one-byte Report Count form 0x95, so the builder must emit the two-byte form 0x96
    // followed by 0x01 0x08 in little-endian order.
    const CollectionInfo data[] = {{0, 1, 0xFF00, 0x0001, 0, 2050, 0, 6}};
    const Bytes descriptor = BuildReportDescriptor(data, 0);
    const Bytes count2049 = {0x96, 0x01, 0x08};
    EXPECT_NE(std::search(descriptor.begin(), descriptor.end(), count2049.begin(), count2049.end()),
              descriptor.end());
}

TEST(BuildReportDescriptor, BootKeyboardInterfaceHasNoReportIds) {
    // NORMAL interface 0 carries no report ids, so the whole 8-byte input report is payload and
    // the parser measures it as 8.
    const Bytes descriptor = BuildReportDescriptor(CollectionTable(Mode::NORMAL), 0);
    const ReportDescriptorResult parsed = ParseReportDescriptor(descriptor);
    ASSERT_TRUE(parsed.descriptor);
    EXPECT_FALSE(parsed.descriptor->usesReportIds);
    EXPECT_EQ(parsed.descriptor->collections.at(0).MaxInputLength(), 8);
}

TEST(BuildReportDescriptor, InterfaceWithoutCollectionsGivesNothing) {
    // BOOT mode uses only interface 0, so interface 1 yields an empty byte vector rather than a
    // descriptor with no collections.
    EXPECT_TRUE(BuildReportDescriptor(CollectionTable(Mode::BOOT), 1).empty());
    EXPECT_EQ(TableInterfaces(CollectionTable(Mode::NORMAL)), (std::vector<int>{0, 1}));
    EXPECT_EQ(TableInterfaces(CollectionTable(Mode::BOOT)), (std::vector<int>{0}));
}

// --- How the production code sees the keyboard on uhid ----------------------------------

// hidapi lists a uhid device's collections as entries of one node with interface -1.
std::vector<HidapiEntry> UhidEntries(Mode mode, int interfaceNumber, const std::string& node,
                                     std::uint16_t vid, std::uint16_t pid) {
    std::vector<HidapiEntry> entries;
    for (const CollectionInfo& c : CollectionTable(mode)) {
        if (c.interfaceNumber == interfaceNumber) {
            // Every entry of the interface shares the node path and carries interface -1. There is
            // one entry per table row, with that row's usage page and usage.
            entries.push_back(HidapiEntry{node, vid, pid, -1, c.usagePage, c.usage});
        }
    }
    return entries;
}

// Serves a fixed enumeration. open always yields nullptr, so the path search below has to succeed
// from the enumerated data alone.
class ListedBackend : public HidBackend {
  public:
    explicit ListedBackend(std::vector<HidInterfaceInfo> infos) : infos_(std::move(infos)) {}
    std::vector<HidInterfaceInfo> enumerate() override { return infos_; }
    std::unique_ptr<HidDevice> open(const HidInterfaceInfo&) override { return nullptr; }

  private:
    std::vector<HidInterfaceInfo> infos_;
};

TEST(UhidKeyboardAsHidapiSeesIt, CollectionSearchFindsTheFourVendorCollections) {
    std::vector<HidapiEntry> entries =
        UhidEntries(Mode::NORMAL, 0, "/dev/hidraw0", kDefaultVendorId, kDefaultProductId);
    const auto second =
        UhidEntries(Mode::NORMAL, 1, "/dev/hidraw1", kDefaultVendorId, kDefaultProductId);
    entries.insert(entries.end(), second.begin(), second.end());
    // The lambda returns, for each node, the descriptor built for the interface that node stands
    // for: interface 0 for hidraw0 and interface 1 otherwise.
    const auto infos = MapHidapiEntries(entries, [](const std::string& node) {
        return std::optional<Bytes>(
            BuildReportDescriptor(CollectionTable(Mode::NORMAL), node == "/dev/hidraw0" ? 0 : 1));
    });
    // One collection on interface 0 plus seven on interface 1 make 8 infos. Index 3 is interface
    // 1's COL03, and its path uses MI_-1 because the interface number is unknown.
    ASSERT_EQ(infos.size(), 8u);
    EXPECT_EQ(infos[3].path, "/dev/hidraw1#MI_-1&COL03");
    EXPECT_EQ(infos[3].featureReportLength, 8);
    // Index 7 is interface 1's COL07, whose 29-byte input length comes from the parsed descriptor.
    EXPECT_EQ(infos[7].inputReportLength, 29);

    ListedBackend backend(infos);
    // The int callback is ignored; only the path search is exercised.
    DeviceLink link(backend, [](int) {});
    // The search returns upper-cased paths. Each suffix must select exactly its own collection
    // (command COL03, page COL04, key table COL06, input COL07) even though the interface number
    // is -1.
    const std::pair<std::string_view, std::string> cases[] = {
        {kCommandSuffix, "/DEV/HIDRAW1#MI_-1&COL03"},
        {kPageSuffix, "/DEV/HIDRAW1#MI_-1&COL04"},
        {kKeyTableSuffix, "/DEV/HIDRAW1#MI_-1&COL06"},
        {kInputSuffix, "/DEV/HIDRAW1#MI_-1&COL07"},
    };
    for (const auto& [suffix, path] : cases) {
        ASSERT_TRUE(link.FindDevicePath(suffix)) << suffix;
        EXPECT_EQ(link.devicePath(), path);
    }
}

// --- Request routing and answers --------------------------------------------------------

TEST(RequestCollection, RoutesByReportIdThenBySetLength) {
    const auto normal = CollectionTable(Mode::NORMAL);
    // Arguments are table, interface, report id and set length (nullopt for a get). Reports 3, 4
    // and 6 are each declared by one collection, so the id alone decides, and 513 is collection
    // 4's own feature length.
    EXPECT_EQ(RequestCollection(normal, 1, 3, std::nullopt), 3);
    EXPECT_EQ(RequestCollection(normal, 1, 4, 513), 4);
    EXPECT_EQ(RequestCollection(normal, 1, 6, std::nullopt), 6);
    // EnterBoot: report 5 in the carrier's own length.
    EXPECT_EQ(RequestCollection(normal, 1, 5, 8), 3);
    // 1025 is collection 6's feature length, so report 5 sent at that length goes to the key-table
    // collection.
    EXPECT_EQ(RequestCollection(normal, 1, 5, 1025), 6);
    // Nobody declares it: the first collection, which refuses.
    EXPECT_EQ(RequestCollection(normal, 1, 9, std::nullopt), 1);
    // An interface with no rows in the table gives 0.
    EXPECT_EQ(RequestCollection(normal, 2, 3, std::nullopt), 0);
    const auto boot = CollectionTable(Mode::BOOT);
    // In BOOT mode report 6 goes to the data collection, and report 5 at 6 bytes goes to the
    // command collection.
    EXPECT_EQ(RequestCollection(boot, 0, 6, std::nullopt), kBootDataCollection);
    EXPECT_EQ(RequestCollection(boot, 0, 5, 6), kBootCommandCollection);
}

// Fills in a GET_REPORT event: the id that the reply must echo, the report number and the report
// type, which defaults to feature.
uhid_event GetRequest(std::uint32_t id, std::uint8_t reportId,
                      std::uint8_t type = UHID_FEATURE_REPORT) {
    uhid_event event{};
    event.type = UHID_GET_REPORT;
    event.u.get_report.id = id;
    event.u.get_report.rnum = reportId;
    event.u.get_report.rtype = type;
    return event;
}

// The report number is taken from data[0], so data must not be empty (at() throws otherwise).
// memcpy copies data.size() bytes, so callers keep data within the event's buffer.
uhid_event SetRequest(std::uint32_t id, const Bytes& data,
                      std::uint8_t type = UHID_FEATURE_REPORT) {
    uhid_event event{};
    event.type = UHID_SET_REPORT;
    event.u.set_report.id = id;
    event.u.set_report.rnum = data.at(0);
    event.u.set_report.rtype = type;
    event.u.set_report.size = static_cast<std::uint16_t>(data.size());
    std::memcpy(event.u.set_report.data, data.data(), data.size());
    return event;
}

// Copies only the reply's declared size bytes out of the fixed-size buffer.
Bytes ReplyData(const uhid_event& reply) {
    return Bytes(reply.u.get_report_reply.data,
                 reply.u.get_report_reply.data + reply.u.get_report_reply.size);
}

// Report 3 on interface 1 routes to the command collection. The reply must echo request id 41,
// carry err 0, and leave one successful GET in the log.
TEST(AnswerRequest, GetStatusAnswersTheEmulatorsReplyWithItsId) {
    VirtualKeyboard kb(1);
    const auto reply = AnswerRequest(kb, 1, kb.generation(), GetRequest(41, 3));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(reply->u.get_report_reply.id, 41u);
    EXPECT_EQ(reply->u.get_report_reply.err, 0);
    // The first byte echoes report id 3; the rest is the emulator's status as returned.
    EXPECT_EQ(ReplyData(*reply), (Bytes{0x03, 0x00, 0xA2, 0xA3, 0x01, 0x00, 0xA6, 0x00}));
    ASSERT_EQ(kb.transfers().size(), 1u);
    EXPECT_EQ(kb.transfers()[0].dir, TransferRecord::GET);
    EXPECT_TRUE(kb.transfers()[0].ok);
}

// The 'P' command with 0x03 in byte 3 leaves modeFlags at 0x03, and the log stores the bytes
// exactly as sent.
TEST(AnswerRequest, SetModeFlagsReachesTheKeyboard) {
    VirtualKeyboard kb(1);
    const Bytes flags = {0x03, 'P', 0x00, 0x03, 0, 0, 0, 0};
    const auto reply = AnswerRequest(kb, 1, kb.generation(), SetRequest(7, flags));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(reply->u.set_report_reply.id, 7u);
    EXPECT_EQ(reply->u.set_report_reply.err, 0);
    EXPECT_EQ(kb.modeFlags(), 0x03);
    EXPECT_EQ(kb.transfers().at(0).bytes, flags);
}

// Report 5 sent at 8 bytes routes to collection 3 (see RequestCollection above). The reply still
// succeeds, and the keyboard is then unplugged with a boot pending.
TEST(AnswerRequest, EnterBootInTheCommandCollectionsLengthLeavesForTheBootLoader) {
    VirtualKeyboard kb(1);
    const auto reply =
        AnswerRequest(kb, 1, kb.generation(), SetRequest(1, {0x05, 0x75, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->u.set_report_reply.err, 0);
    EXPECT_TRUE(kb.bootPending());
    EXPECT_FALSE(kb.plugged());
}

TEST(AnswerRequest, UndeclaredReportIsRefusedThroughTheEmulator) {
    VirtualKeyboard kb(1);
    // Report 9 routes to collection 1, which refuses it. The refusal passes through the emulator,
    // so the log holds a failed transfer containing only the id byte.
    const auto reply = AnswerRequest(kb, 1, kb.generation(), GetRequest(2, 9));
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->u.get_report_reply.err, 0);
    EXPECT_EQ(reply->u.get_report_reply.size, 0);
    ASSERT_EQ(kb.transfers().size(), 1u);  // logged, as a refused transfer
    EXPECT_FALSE(kb.transfers()[0].ok);
    EXPECT_EQ(kb.transfers()[0].bytes, (Bytes{0x09}));
}

TEST(AnswerRequest, InputAndOutputReportRequestsAreRefusedWithoutReachingTheKeyboard) {
    VirtualKeyboard kb(1);
    // Only feature reports are served. Input and output types are refused before the emulator sees
    // them, so the log stays empty.
    const auto get = AnswerRequest(kb, 1, kb.generation(), GetRequest(3, 7, UHID_INPUT_REPORT));
    ASSERT_TRUE(get);
    EXPECT_NE(get->u.get_report_reply.err, 0);
    const auto set = AnswerRequest(
        kb, 1, kb.generation(), SetRequest(4, {0x03, 'P', 0, 0, 0, 0, 0, 0}, UHID_OUTPUT_REPORT));
    ASSERT_TRUE(set);
    EXPECT_NE(set->u.set_report_reply.err, 0);
    EXPECT_TRUE(kb.transfers().empty());
}

// The generation passed in must match the keyboard's current one. After Replug the old value does
// not match, so the request is refused without reaching the keyboard.
TEST(AnswerRequest, DeviceOfAnEarlierGenerationIsRefused) {
    VirtualKeyboard kb(1);
    const std::uint32_t old = kb.generation();
    kb.Replug();
    const auto reply = AnswerRequest(kb, 1, old, GetRequest(5, 3));
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->u.get_report_reply.err, 0);
    EXPECT_TRUE(kb.transfers().empty());
}

TEST(AnswerRequest, OversizedSetIsCutToTheEventsBufferAndRefused) {
    VirtualKeyboard kb(1);
    uhid_event request = SetRequest(6, {0x06, 0x00});
    // With 0xFFFF as the size, AnswerRequest clamps the data to UHID_DATA_MAX before passing it
    // on. The logged transfer has that length, and the keyboard refuses it.
    request.u.set_report.size = 0xFFFF;  // more than the event can hold
    const auto reply = AnswerRequest(kb, 1, kb.generation(), request);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->u.set_report_reply.err, 0);
    ASSERT_EQ(kb.transfers().size(), 1u);
    EXPECT_EQ(kb.transfers()[0].bytes.size(), std::size_t{UHID_DATA_MAX});
}

// OPEN and OUTPUT events produce no reply, which shows up as an empty optional.
TEST(AnswerRequest, OtherEventsNeedNoAnswer) {
    VirtualKeyboard kb(1);
    uhid_event open{};
    open.type = UHID_OPEN;
    EXPECT_FALSE(AnswerRequest(kb, 1, kb.generation(), open));
    uhid_event output{};
    output.type = UHID_OUTPUT;
    EXPECT_FALSE(AnswerRequest(kb, 0, kb.generation(), output));
}

TEST(AnswerRequest, BootLoaderReadReplyComesBackWithTheCounterBlock) {
    VirtualKeyboard kb(1);
    // Sends EnterBoot directly to the keyboard, bypassing AnswerRequest. CompleteBoot then
    // finishes the switch, so requests on interface 0 are answered in boot-loader mode.
    kb.SetFeature(1, 3, Bytes{0x05, 0x75, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(kb.CompleteBoot());
    // ReadRequest 0xFCF0, 4 bytes, through the data collection's handle.
    const auto set =
        AnswerRequest(kb, 0, kb.generation(), SetRequest(1, {0x05, 0x52, 0xF0, 0xFC, 0x04, 0x00}));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->u.set_report_reply.err, 0);
    // The get that follows the read request returns its answer: 6 bytes with report id 5, 0x72,
    // kBurnCounterMarker in byte 2 and the burn mask in byte 5.
    const auto get = AnswerRequest(kb, 0, kb.generation(), GetRequest(2, 5));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->u.get_report_reply.err, 0);
    const Bytes reply = ReplyData(*get);
    ASSERT_EQ(reply.size(), 6u);
    EXPECT_EQ(reply[0], 0x05);
    EXPECT_EQ(reply[1], 0x72);
    EXPECT_EQ(reply[2], kBurnCounterMarker);
    EXPECT_EQ(reply[5], kb.burnMask());
}

TEST(CreateRequest, CarriesTheModesIdsAndGeneratedDescriptor) {
    VirtualKeyboard kb(1, kAltVendorId, kAltProductId);
    // In normal mode the create event carries the keyboard's own vendor and product ids, plus the
    // descriptor built for the interface given.
    const uhid_event normal = CreateRequest(kb, 1);
    EXPECT_EQ(normal.type, UHID_CREATE2);
    EXPECT_EQ(normal.u.create2.vendor, kAltVendorId);
    EXPECT_EQ(normal.u.create2.product, kAltProductId);
    const Bytes descriptor = BuildReportDescriptor(CollectionTable(Mode::NORMAL), 1);
    ASSERT_EQ(normal.u.create2.rd_size, descriptor.size());
    EXPECT_EQ(Bytes(normal.u.create2.rd_data, normal.u.create2.rd_data + descriptor.size()),
              descriptor);

    kb.SetFeature(1, 3, Bytes{0x05, 0x75, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(kb.CompleteBoot());
    // After the boot, the same call carries the boot ids and the BOOT table's interface-0
    // descriptor.
    const uhid_event boot = CreateRequest(kb, 0);
    EXPECT_EQ(boot.u.create2.vendor, kBootVendorId);
    EXPECT_EQ(boot.u.create2.product, kBootProductId);
    EXPECT_EQ(boot.u.create2.rd_size, BuildReportDescriptor(CollectionTable(Mode::BOOT), 0).size());
}

TEST(InputEvent, CarriesTheWholeReport) {
    VirtualKeyboard kb(1);
    const std::pair<int, int> escape[] = {{0, 0}};
    // Press returns the report it sent, and InputEvent must copy all kInputReportSize bytes of it
    // unchanged.
    const auto report = kb.Press(escape);
    const uhid_event event = InputEvent(report);
    EXPECT_EQ(event.type, UHID_INPUT2);
    ASSERT_EQ(event.u.input2.size, kInputReportSize);
    EXPECT_EQ(Bytes(event.u.input2.data, event.u.input2.data + kInputReportSize),
              Bytes(report.begin(), report.end()));
}

TEST(UhidKeyboard, StartWithoutUhidSaysWhy) {
    UhidKeyboard::Options options;
    // Start fails when the uhid path cannot be opened, and the error text must name that path.
    options.uhidPath = "/nonexistent/uhid";
    UhidKeyboard keyboard(options);
    std::string error;
    EXPECT_FALSE(keyboard.Start(error));
    EXPECT_NE(error.find("/nonexistent/uhid"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv519::vkbd
