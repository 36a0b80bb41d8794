/*
 * Tests the HID report descriptor parser on fixture files, hand-built byte sequences and random
 * input. ParseReportDescriptor returns a result holding either a descriptor, with its top-level
 * collections and their per-report-id lengths, or an error message. Fixture cases pin down whole
 * collection lists, and edge cases pin down single item rules. Malformed cases check the error
 * text. The last two tests feed every prefix of each fixture, and random bytes, to show that each
 * result is exactly one of the two.
 */
#include "platform/hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qv519 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a whole fixture file under QV519_TEST_DATA. A missing file fails the test but returns an
// empty vector, which then fails the size check instead of crashing.
Bytes LoadDescriptor(const std::string& name) {
    std::ifstream file(std::string(QV519_TEST_DATA) + "/descriptors/" + name, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << name;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Expected usage of one top-level collection and its reports, listed in the order the parser gives
// them.
struct ExpectedCollection {
    std::uint16_t usagePage;
    std::uint16_t usage;
    std::vector<ReportLengths> reports;
};

// size is the fixture's expected byte count, checked before parsing, so a changed file fails
// clearly rather than as wrong lengths.
struct FixtureCase {
    const char* file;
    std::size_t size;
    bool usesReportIds;
    std::vector<ExpectedCollection> collections;
};

// Lets gtest name a failing parameter by its file instead of printing the struct's raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.file;
}

class ParseFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(ParseFixture, ListsTopLevelCollectionsWithReportLengths) {
    const FixtureCase& expected = GetParam();
    const Bytes bytes = LoadDescriptor(expected.file);
    ASSERT_EQ(bytes.size(), expected.size);

    // On failure the descriptor is empty, and error holds the message printed by the assertion
    // below.
    const ReportDescriptorResult result = ParseReportDescriptor(bytes);
    ASSERT_TRUE(result.descriptor) << result.error;
    EXPECT_EQ(result.descriptor->usesReportIds, expected.usesReportIds);
    const std::vector<TopLevelCollection>& collections = result.descriptor->collections;
    ASSERT_EQ(collections.size(), expected.collections.size());
    for (std::size_t i = 0; i < collections.size(); ++i) {
        SCOPED_TRACE("collection " + std::to_string(i + 1));
        EXPECT_EQ(collections[i].usagePage, expected.collections[i].usagePage);
        EXPECT_EQ(collections[i].usage, expected.collections[i].usage);
        // ASSERT stops this collection's loop on a count mismatch, so the index r never passes
        // either list.
        ASSERT_EQ(collections[i].reports.size(), expected.collections[i].reports.size());
        for (std::size_t r = 0; r < collections[i].reports.size(); ++r) {
            const ReportLengths& got = collections[i].reports[r];
            const ReportLengths& want = expected.collections[i].reports[r];
            EXPECT_EQ(got.reportId, want.reportId);
            // int() makes the uint8 report id print as a number, not as a character.
            EXPECT_EQ(got.inputLength, want.inputLength) << "report " << int(want.reportId);
            EXPECT_EQ(got.outputLength, want.outputLength) << "report " << int(want.reportId);
            EXPECT_EQ(got.featureLength, want.featureLength) << "report " << int(want.reportId);
        }
    }
}

// Lengths: {report id, input, output, feature}, in bytes with the id byte when ids are used.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ParseFixture,
    testing::Values(FixtureCase{"boot_keyboard.bin", 63, false, {{0x01, 0x06, {{0, 8, 1, 0}}}}},
                    FixtureCase{"consumer_control.bin", 25, true, {{0x0C, 0x01, {{2, 3, 0, 0}}}}},
                    FixtureCase{"vendor_seven_collections.bin",
                                202,
                                true,
                                {
                                    {0x0C, 0x01, {{1, 3, 0, 0}}},
                                    {0x01, 0x80, {{2, 2, 0, 0}}},
                                    {0xFF00, 0x01, {{3, 0, 0, 8}}},
                                    {0xFF00, 0x02, {{4, 0, 0, 513}}},
                                    {0x01, 0x06, {{5, 17, 2, 0}}},
                                    {0xFF00, 0x03, {{6, 0, 0, 1025}}},
                                    {0xFF00, 0x04, {{7, 29, 0, 0}}},
                                }},
                    FixtureCase{"mouse_keyboard.bin",
                                119,
                                true,
                                {{0x01, 0x06, {{1, 9, 2, 0}}}, {0x01, 0x02, {{2, 5, 0, 0}}}}}));

// The longest report of each kind sets the maximum. Input 11 is report 2's 10 bytes plus its id
// byte, and feature 5 is 4 + 1. There is no output report, so the output maximum is 0. Ids are
// tracked per kind, so id 1 has an input report but no feature report.
TEST(ReportDescriptor, CollectionReportsLongestReportOfEachKindAndItsIds) {
    // One collection, two input reports (ids 1 and 2) and a feature report (id 2).
    const Bytes bytes = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,        // vendor collection
                         0x75, 0x08, 0x85, 0x01, 0x95, 0x03, 0x81, 0x02,  // report 1: 3 bytes in
                         0x85, 0x02, 0x95, 0x0A, 0x81, 0x02,              // report 2: 10 bytes in
                         0x95, 0x04, 0xB1, 0x02,  // report 2: 4 bytes feature
                         0xC0};
    const ReportDescriptorResult result = ParseReportDescriptor(bytes);
    ASSERT_TRUE(result.descriptor) << result.error;
    const TopLevelCollection& collection = result.descriptor->collections.at(0);
    EXPECT_EQ(collection.MaxInputLength(), 11);
    EXPECT_EQ(collection.MaxOutputLength(), 0);
    EXPECT_EQ(collection.MaxFeatureLength(), 5);
    EXPECT_TRUE(collection.HasInputReport(1));
    EXPECT_TRUE(collection.HasInputReport(2));
    EXPECT_FALSE(collection.HasInputReport(3));
    EXPECT_FALSE(collection.HasFeatureReport(1));
    EXPECT_TRUE(collection.HasFeatureReport(2));
}

// name becomes the gtest test name through the lambda below, so it must stay a valid identifier.
struct WellFormedCase {
    const char* name;
    Bytes bytes;
    std::uint16_t usagePage;
    std::uint16_t usage;
    int inputLength;
};

void PrintTo(const WellFormedCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseWellFormed : public testing::TestWithParam<WellFormedCase> {};

// Each case has exactly one collection; only its usage and longest input report are checked.
TEST_P(ParseWellFormed, ReadsUsageAndLengthOfTheOnlyCollection) {
    const WellFormedCase& c = GetParam();
    const ReportDescriptorResult result = ParseReportDescriptor(c.bytes);
    ASSERT_TRUE(result.descriptor) << result.error;
    ASSERT_EQ(result.descriptor->collections.size(), 1u);
    const TopLevelCollection& collection = result.descriptor->collections[0];
    EXPECT_EQ(collection.usagePage, c.usagePage);
    EXPECT_EQ(collection.usage, c.usage);
    EXPECT_EQ(collection.MaxInputLength(), c.inputLength);
}

// inputLength 0 means the collection declares no input report. PopRestoresReportSize expects 5
// because 4 one-bit fields plus 4 eight-bit fields make 36 bits, which round up to 5 bytes, with
// no id byte since no ids are used.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ParseWellFormed,
    testing::Values(WellFormedCase{"LongItemIsSkipped",
                                   {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x06, 0xA1,
                                    0x01, 0xC0},
                                   0x01,
                                   0x06,
                                   0},
                    WellFormedCase{"ReservedShortItemIsSkipped",
                                   {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x0D, 0x99, 0x75, 0x08,
                                    0x95, 0x02, 0x81, 0x02, 0xC0},
                                   0x01,
                                   0x06,
                                   2},
                    WellFormedCase{"UsagePageDeclaredAfterUsageStillApplies",
                                   {0x09, 0x06, 0x05, 0x01, 0xA1, 0x01, 0xC0},
                                   0x01,
                                   0x06,
                                   0},
                    WellFormedCase{"ExtendedUsageOverridesGlobalPage",
                                   {0x05, 0x0C, 0x0B, 0x02, 0x00, 0x01, 0x00, 0xA1, 0x01, 0xC0},
                                   0x01,
                                   0x02,
                                   0},
                    WellFormedCase{"UsageMinimumStandsInForMissingUsage",
                                   {0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0xA1, 0x01, 0xC0},
                                   0x09,
                                   0x01,
                                   0},
                    WellFormedCase{"PopRestoresReportSize",
                                   // 4 x 1 bit inside push/pop, then 4 x 8 bits again.
                                   {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04,
                                    0xA4, 0x75, 0x01, 0x81, 0x02, 0xB4, 0x81, 0x02, 0xC0},
                                   0x01,
                                   0x06,
                                   5},
                    WellFormedCase{"FourByteReportCountIsRead",
                                   {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x97,
                                    0x00, 0x01, 0x00, 0x00, 0x81, 0x02, 0xC0},
                                   0xFF00,
                                   0x01,
                                   256}),
    [](const testing::TestParamInfo<WellFormedCase>& info) { return info.param.name; });

TEST(ReportDescriptor, SecondCollectionWithoutUsageGetsNone) {
    // The usage before the first collection belongs to it alone.
    const Bytes bytes = {0x05, 0x01, 0x09, 0x30, 0xA1, 0x01, 0xC0, 0xA1, 0x01, 0xC0};
    // The usage page is global and carries over to the second collection, while the usage does
    // not, so that collection gets 0.
    const ReportDescriptorResult result = ParseReportDescriptor(bytes);
    ASSERT_TRUE(result.descriptor) << result.error;
    ASSERT_EQ(result.descriptor->collections.size(), 2u);
    EXPECT_EQ(result.descriptor->collections[1].usagePage, 0x01);
    EXPECT_EQ(result.descriptor->collections[1].usage, 0);
}

// error only needs to appear somewhere in the parser's message, so the wording around it may
// change.
struct MalformedCase {
    const char* name;
    Bytes bytes;
    const char* error;  // a part of the message
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseMalformed : public testing::TestWithParam<MalformedCase> {};

// A malformed input must give no descriptor, and a message containing the expected text.
TEST_P(ParseMalformed, ReturnsErrorAndNoDescriptor) {
    const MalformedCase& c = GetParam();
    const ReportDescriptorResult result = ParseReportDescriptor(c.bytes);
    EXPECT_FALSE(result.descriptor);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
}

// Seventeen pushes inside one open collection, one more than the parser's nesting allows according
// to the expected error. The closing byte keeps the collection from failing as unclosed first.
Bytes TooManyPushes() {
    Bytes bytes = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01};
    bytes.insert(bytes.end(), 17, 0xA4);
    bytes.push_back(0xC0);
    return bytes;
}

// Where an error names an offset, the case checks it, so the parser must report the item that
// failed, not the end of input. The two length cases bracket the limit: 8 bits times 65536 is
// allowed, as the next test shows, and one more 1-bit field passes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMalformed,
    testing::Values(
        MalformedCase{"Empty", {}, "no top-level collection"},
        MalformedCase{"OnlyGlobalItems", {0x05, 0x01, 0x75, 0x08}, "no top-level collection"},
        MalformedCase{"ShortItemCutOff", {0x05}, "truncated item at offset 0"},
        MalformedCase{"FourByteItemCutOff",
                      {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x0B, 0x01, 0x00},
                      "truncated item at offset 6"},
        MalformedCase{"LongItemHeaderOnly", {0xFE}, "truncated long item at offset 0"},
        MalformedCase{"LongItemDataCutOff", {0xFE, 0x05, 0x00, 0x01}, "truncated long item"},
        MalformedCase{"CollectionNotClosed", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01}, "not closed"},
        MalformedCase{"EndCollectionFirst", {0xC0}, "end collection without a collection"},
        MalformedCase{"ReportItemOutsideCollection",
                      {0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
                      "report item outside a collection at offset 4"},
        MalformedCase{"ReportIdZero", {0x85, 0x00}, "invalid report id 0"},
        MalformedCase{"ReportIdAboveByte", {0x86, 0x00, 0x01}, "invalid report id 256"},
        MalformedCase{"PopWithoutPush", {0xB4}, "pop without push"},
        MalformedCase{"PushTooDeep", TooManyPushes(), "push nested too deep"},
        MalformedCase{"ReportSizeTimesCountHuge",
                      {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81,
                       0x02, 0xC0},
                      "report 0 too long"},
        MalformedCase{"ReportJustAboveLimit",
                      // 8 bits x 65536 is the limit; one more 1-bit field passes it.
                      {0xA1, 0x01, 0x75, 0x08, 0x97, 0x00, 0x00, 0x01, 0x00, 0xB1, 0x02, 0x75, 0x01,
                       0x95, 0x01, 0xB1, 0x02, 0xC0},
                      "report 0 too long at offset 15"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// Exactly at the limit the parse succeeds, and the feature length equals kMaxReportBytes, the
// bound that one extra bit exceeds in ReportJustAboveLimit.
TEST(ReportDescriptor, ReportAtLimitIsAccepted) {
    const Bytes bytes = {0xA1, 0x01, 0x75, 0x08, 0x97, 0x00, 0x00, 0x01, 0x00, 0xB1, 0x02, 0xC0};
    const ReportDescriptorResult result = ParseReportDescriptor(bytes);
    ASSERT_TRUE(result.descriptor) << result.error;
    EXPECT_EQ(result.descriptor->collections.at(0).MaxFeatureLength(), kMaxReportBytes);
}

// Every result is either a descriptor or an error message; for prefixes of a fixture, a
// descriptor can only hold the collections closed so far.
void ExpectConsistent(const ReportDescriptorResult& result, std::size_t maxCollections) {
    // A descriptor must come with an empty error, at least one collection, and no more collections
    // than the bound. A failure must always carry a message.
    if (result.descriptor) {
        EXPECT_TRUE(result.error.empty());
        EXPECT_FALSE(result.descriptor->collections.empty());
        EXPECT_LE(result.descriptor->collections.size(), maxCollections);
    } else {
        EXPECT_FALSE(result.error.empty());
    }
}

// Each fixture must parse in full first, so its collection count can serve as the bound for every
// strict prefix, from empty up to one byte short.
TEST(ReportDescriptor, EveryPrefixOfEveryFixtureParsesOrFailsCleanly) {
    for (const char* name : {"boot_keyboard.bin", "consumer_control.bin",
                             "vendor_seven_collections.bin", "mouse_keyboard.bin"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = LoadDescriptor(name);
        const ReportDescriptorResult full = ParseReportDescriptor(bytes);
        ASSERT_TRUE(full.descriptor);
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            // A copy of exactly `length` bytes, so the sanitizers see any read past it.
            const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
            ExpectConsistent(ParseReportDescriptor(prefix), full.descriptor->collections.size());
        }
    }
}

TEST(ReportDescriptor, RandomBytesParseOrFailCleanly) {
    // The fixed seed makes the same 5000 inputs, each 0 to 64 bytes long, on every run, so a
    // failure can be repeated.
    std::mt19937 random(519);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 64);
    int parsed = 0;
    for (int i = 0; i < 5000; ++i) {
        Bytes bytes(static_cast<std::size_t>(length(random)));
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        const ReportDescriptorResult result = ParseReportDescriptor(bytes);
        // The input's byte count serves only as a loose bound on the number of collections.
        ExpectConsistent(result, bytes.size());
        // Counts accepted inputs for the final check that the parser does not accept every one.
        parsed += result.descriptor ? 1 : 0;
    }
    // Random input is almost always malformed: the parser must not accept everything.
    EXPECT_LT(parsed, 5000);
}

}  // namespace
}  // namespace qv519
