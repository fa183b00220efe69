/*
 * Covers a property list value, its XML and binary readers and writers, its JSON conversion and
 * its file reader. A sample that holds each storable kind goes through a writer and back through
 * readPlist, which takes either format, and must compare equal. Malformed, cyclic or out-of-range
 * input must end in an error whose text gives the cause, and the writers must refuse values that
 * the formats cannot hold. Small helpers assemble the XML and binary bytes for the inputs that are
 * built by hand.
 */
#include "foundation/plist_value.h"
#include "foundation/tests/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using ov::PlistValue;

namespace {

// Has each kind a property list can store, plus cases that are easily lost on the way: non-ASCII
// text with markup characters, an integer wider than 32 bits, both booleans, and an empty array
// beside an empty dictionary. The date is in whole seconds because the XML form has no fractions.
// Several tests compare against this value, so a change here also changes what they expect, above
// all the JSON test.
PlistValue sample() {
    using namespace std::chrono;
    PlistValue::Dictionary dict;
    dict["name"] = "Cratewright – ünïcode & <xml>";
    dict["count"] = -42;
    dict["big"] = std::int64_t{1} << 40;
    dict["ratio"] = 2.5;
    dict["enabled"] = true;
    dict["off"] = false;
    dict["when"] = PlistValue::Date(sys_seconds{seconds{1700000000}});
    dict["blob"] = PlistValue::Data{0, 1, 2, 255};
    dict["empty"] = PlistValue::Array{};
    dict["list"] = PlistValue::Array{"a", 1, PlistValue::Dictionary{{"k", "v"}}};
    dict["nested"] = PlistValue::Dictionary{};
    return PlistValue(dict);
}

// The errors a reader gives must say what is wrong, never crash, for every malformed input.
void expectReadError(std::string_view bytes, const std::string& fragment, const std::string& name) {
    try {
        (void)ov::readPlist(bytes);
        ADD_FAILURE() << name << ": expected an error";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.domain(), ov::kPlistErrorDomain) << name;
        EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos)
            << name << ": " << error.what();
    }
}

// Nests the given number of arrays inside each other, the innermost one empty, so that a caller
// can go past the depth limit by a chosen amount.
std::string nestedXml(int depth) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</plist>";
}

// A hand-built binary list: objects, one-byte offsets and references, root object 0.
std::string buildBinary(const std::string& objects, const std::vector<uint8_t>& offsets,
                        uint8_t count) {
    // Objects begin at byte 8, right after the eight-byte magic, so callers count their offsets
    // from 8. The offset table follows the objects, and its position has to fit in one byte: the
    // largest list built below has 122 bytes of objects, which puts the table at 130.
    std::string out = "bplist00" + objects;
    const uint8_t table = static_cast<uint8_t>(out.size());
    for (uint8_t o : offsets)
        out += static_cast<char>(o);
    // The trailer is 32 bytes long. Object count, root object and table position are big-endian
    // 64-bit numbers that end at bytes 15, 23 and 31, so setting the last byte is enough for
    // values below 256, and the untouched root stays 0.
    std::string trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = static_cast<char>(count);
    trailer[31] = static_cast<char>(table);
    return out + trailer;
}

TEST(PlistValue, RoundTripsEveryKindThroughXmlAndBinary) {
    const PlistValue value = sample();
    const std::string xml = ov::writeXmlPlist(value);
    EXPECT_NE(xml.find("<plist"), std::string::npos);
    EXPECT_EQ(ov::readPlist(xml), value);

    const std::string binary = ov::writeBinaryPlist(value);
    // The magic at the front is what sends readPlist to the binary reader, since both formats go
    // through the same call.
    EXPECT_TRUE(binary.starts_with("bplist00"));
    EXPECT_EQ(ov::readPlist(binary), value);
}

TEST(PlistValue, AccessorsCheckTheKind) {
    PlistValue value = sample();
    EXPECT_EQ(value.find("count")->asInteger(), -42);
    EXPECT_DOUBLE_EQ(value.find("count")->asReal(), -42.0); // integers read as reals
    EXPECT_EQ(value.find("missing"), nullptr);
    // Looking for a key in a value that is not a dictionary gives null as well, while the typed
    // accessors below throw.
    EXPECT_EQ(PlistValue("text").find("x"), nullptr);
    EXPECT_THROW((void)value.find("name")->asInteger(), ov::OVError);
    EXPECT_THROW((void)value.find("ratio")->asString(), ov::OVError);

    const PlistValue& constant = value;
    EXPECT_EQ(constant["name"].asString(), "Cratewright – ünïcode & <xml>");
    // The const operator gives a null value for a missing key and also for a value that is not a
    // dictionary, so lookups can be chained without a check at each step.
    EXPECT_TRUE(constant["missing"].isNull());
    EXPECT_TRUE(constant["name"]["deeper"].isNull());

    PlistValue built;
    // The non-const operator creates what is missing: a null value turns into a dictionary at its
    // first key, so this line builds {a: {b: 1}}. A value of another kind is not replaced but
    // throws, as the text below does.
    built["a"]["b"] = 1;
    EXPECT_EQ(built.find("a")->find("b")->asInteger(), 1);
    PlistValue text("x");
    EXPECT_THROW(text["a"], ov::OVError);
}

TEST(PlistValue, ReadsHandWrittenXml) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>com.orvanegroup.cratewright</string>
	<key>Numbers</key>
	<array><integer>-7</integer><real>0.5</real><true/></array>
	<key>Stamp</key>
	<date>2001-01-01T00:01:00Z</date>
</dict>
</plist>
)";
    const PlistValue value = ov::readPlist(xml);
    EXPECT_EQ(value.find("CFBundleIdentifier")->asString(), "com.orvanegroup.cratewright");
    EXPECT_EQ(value.find("Numbers")->asArray().at(0).asInteger(), -7);
    // 978307200 is 2001-01-01T00:00:00Z in seconds since 1970, and the stamp is one minute later.
    // The Z means UTC, so the local time zone must not shift the result.
    EXPECT_EQ(value.find("Stamp")->asDate().time_since_epoch(),
              std::chrono::seconds(978307200 + 60));
}

TEST(PlistValue, ReadersRejectMalformedInputWithAReason) {
    const std::string binary = ov::writeBinaryPlist(sample());
    std::string badTrailer = binary;
    // The trailer takes up the last 32 bytes, so size - 26 is its byte 6.
    badTrailer[badTrailer.size() - 26] = 0; // offset size 0
    // In this copy size - 9 is trailer byte 23, the low byte of the root object's number; 0x7f
    // makes it 127, more than the objects the sample needs.
    std::string badReference = binary;
    // Point the root past the object table.
    badReference[badReference.size() - 9] = static_cast<char>(0x7f);

    // Cutting the binary in half loses the trailer, which sits at the end, and leaves other bytes
    // in its place. The fragment for that case is general because the check that fails first
    // depends on those bytes.
    struct Case {
        const char* name;
        std::string bytes;
        std::string fragment;
    } cases[] = {
        {"empty", "", "empty"},
        {"not a plist", "hello world", "not a valid XML property list"},
        {"unclosed xml", "<plist><dict><key>a</key><string>b", "not a valid XML property list"},
        {"truncated binary", binary.substr(0, binary.size() / 2), "binary property list"},
        {"only magic", "bplist00", "truncated"},
        {"bad trailer", badTrailer, "invalid trailer"},
        {"bad root", badReference, "binary property list"},
        {"too deep xml", nestedXml(ov::kMaxPlistDepth + 10), "nested"},
        {"nul in xml", std::string("<plist><dict><key>a\0</key><true/></dict></plist>", 46),
         "NUL character"},
    };
    for (const auto& c : cases)
        expectReadError(c.bytes, c.fragment, c.name);
}

TEST(PlistValue, BinaryReaderRefusesCyclesBombsAndNulKeys) {
    // Object 0: an array of one element that is object 0 again.
    expectReadError(buildBinary(std::string("\xA1\x00", 2), {8}, 1), "refers to itself", "cycle");

    // Objects 0..39: each an array holding object i+1 twice; object 40 is an integer.
    // 41 objects expand to 2^40 nodes.
    std::string objects;
    std::vector<uint8_t> offsets;
    // 0xA2 starts an array of two, followed by two one-byte references. Each object takes three
    // bytes, so object i starts at 8 + 3i, and its offset is noted before its bytes are added.
    for (int i = 0; i < 40; ++i) {
        offsets.push_back(static_cast<uint8_t>(8 + objects.size()));
        objects += '\xA2';
        objects += static_cast<char>(i + 1);
        objects += static_cast<char>(i + 1);
    }
    // Object 40 starts at 8 + 40 * 3 = 128 and is the integer 1 in one byte.
    offsets.push_back(static_cast<uint8_t>(8 + objects.size()));
    objects += std::string("\x10\x01", 2);
    // The whole input is 8 + 122 + 41 + 32 = 203 bytes, so a limit on input size could not catch
    // it; the reader has to notice the expansion itself.
    expectReadError(buildBinary(objects, offsets, 41), "expands", "bomb");

    // A dictionary whose key holds a NUL character; the same text as a value reads without harm.
    const std::string nulText("\x52"
                              "a\0",
                              3);
    // 0xD1 is a dictionary of one pair, with object 1 as key and object 2 as value. It fills bytes
    // 8 to 10, the text follows at 11 and the integer at 14, hence the offsets.
    expectReadError(
        buildBinary(std::string("\xD1\x01\x02", 3) + nulText + std::string("\x10\x01", 2),
                    {8, 11, 14}, 3),
        "NUL character", "nul key");
    EXPECT_TRUE(ov::readPlist(buildBinary(nulText, {8}, 1)).isString());
}

TEST(PlistValue, RefusesNumbersAndDatesItCannotHoldInsteadOfMisreadingThem) {
    auto xml = [](const std::string& element) { return "<plist>" + element + "</plist>"; };
    // 0x14 announces an integer of 16 bytes. The upper eight hold 1 and the lower eight 0, so the
    // value is 2^64.
    const std::string bigInteger =
        std::string("\x14", 1) + std::string(7, '\0') + "\x01" + std::string(8, '\0');
    // 0x33 marks a date, stored as a big-endian double that counts seconds from 2001; this one
    // falls around the year 2317.
    const std::string farDate = std::string("\x33\x42\x02\xA0\x5F\x20\x00\x00\x00", 9); // 1e10 s
    // Two of the integers miss the signed range by just one: 0x8000000000000000 is 2^63, one above
    // the maximum, and the negative one is one below the minimum.
    struct Case {
        const char* name;
        std::string bytes;
        std::string fragment;
    } cases[] = {
        {"unsigned 64-bit", xml("<integer>18446744073709551615</integer>"), "64-bit range"},
        {"below minimum", xml("<integer>-9223372036854775809</integer>"), "64-bit range"},
        {"hex beyond", xml("<integer>0x8000000000000000</integer>"), "64-bit range"},
        {"huge", xml("<integer>99999999999999999999999</integer>"), "64-bit range"},
        {"year 9999", xml("<date>9999-01-01T00:00:00Z</date>"), "date outside"},
        {"year 1800", xml("<date>1800-01-01T00:00:00Z</date>"), "date outside"},
        {"binary 128-bit", buildBinary(bigInteger, {8}, 1), "64-bit range"},
        {"binary far date", buildBinary(farDate, {8}, 1), "date outside"},
    };
    for (const auto& c : cases)
        expectReadError(c.bytes, c.fragment, c.name);

    // The limits themselves must still read exactly, which would fail if the check were off by one
    // or the number went through a double.
    EXPECT_EQ(ov::readPlist(xml("<integer>9223372036854775807</integer>")), PlistValue(INT64_MAX));
    EXPECT_EQ(ov::readPlist(xml("<integer>-9223372036854775808</integer>")), PlistValue(INT64_MIN));
    EXPECT_TRUE(ov::readPlist(xml("<date>2068-12-31T00:00:00Z</date>")).isDate());
}

TEST(PlistValue, WritersRefuseValuesAPlistCannotHold) {
    using namespace std::chrono;
    // The texts with a NUL are given with their length, because a constructor without it would
    // stop at the NUL and leave ordinary text.
    struct Case {
        const char* name;
        PlistValue value;
    } cases[] = {
        {"null", PlistValue()},
        {"null member", PlistValue(PlistValue::Dictionary{{"a", PlistValue()}})},
        {"nul in text", PlistValue(std::string("a\0b", 3))},
        {"nul in key", PlistValue(PlistValue::Dictionary{{std::string("k\0", 2), 1}})},
        {"far date", PlistValue(PlistValue::Date(sys_days{year{2200} / 1 / 1}))},
    };
    for (const auto& c : cases) {
        EXPECT_THROW((void)ov::writeXmlPlist(c.value), ov::OVError) << c.name;
        EXPECT_THROW((void)ov::writeBinaryPlist(c.value), ov::OVError) << c.name;
    }
    // The null is the second element of "outer", and the error has to give the path to it, with
    // elements counted from 0.
    try {
        (void)ov::writeXmlPlist(PlistValue(
            PlistValue::Dictionary{{"outer", PlistValue::Array{PlistValue(1), PlistValue()}}}));
        FAIL();
    } catch (const ov::OVError& error) {
        EXPECT_NE(std::string(error.what()).find("/outer[1]"), std::string::npos) << error.what();
    }
}

TEST(PlistValue, ConvertsToAndFromJson) {
    const nlohmann::json json = ov::toJson(sample());
    EXPECT_EQ(json["count"], -42);
    EXPECT_EQ(json["ratio"], 2.5);
    // JSON has no kind for dates or data, so both become text: 1700000000 seconds is written as a
    // UTC time, and the bytes 0, 1, 2, 255 as Base64.
    EXPECT_EQ(json["when"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(json["blob"], "AAEC/w==");
    EXPECT_TRUE(json["empty"].is_array());
    EXPECT_TRUE(json["nested"].is_object());

    // Everything but dates and data comes back as it was.
    PlistValue back = ov::fromJson(json);
    PlistValue expected = sample();
    expected["when"] = "2023-11-14T22:13:20Z";
    expected["blob"] = "AAEC/w==";
    EXPECT_EQ(back, expected);

    EXPECT_TRUE(ov::fromJson(nlohmann::json(nullptr)).isNull());
    // The JSON library can hold bytes although JSON text cannot; such a value comes back as data,
    // not as text.
    EXPECT_EQ(ov::fromJson(nlohmann::json::binary({1, 2})), PlistValue(PlistValue::Data{1, 2}));
    // 2^63 fits the library's unsigned number but not a signed 64-bit integer, so it must throw
    // and not turn negative.
    EXPECT_THROW((void)ov::fromJson(nlohmann::json(std::uint64_t{1} << 63)), ov::OVError);

    nlohmann::json deep = nlohmann::json::array();
    // Each turn puts the previous array inside a new one. json::array is spelled out because bare
    // braces around a single JSON value may be taken as a copy, which would add no depth.
    for (int i = 0; i < ov::kMaxPlistDepth + 5; ++i)
        deep = nlohmann::json::array({deep});
    EXPECT_THROW((void)ov::fromJson(deep), ov::OVError);
}

TEST(PlistValue, FileErrorsNameTheFile) {
    const ov::test::TempFolder folder("plist-value");
    const fs::path& dir = folder.path();
    const fs::path broken = dir / "broken.plist";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the reader opens it.
    std::ofstream(broken) << "<plist><dict><key>";
    // One file is cut off and the other does not exist; both kinds of failure must carry the path
    // as subject.
    for (const fs::path& path : {broken, dir / "missing.plist"}) {
        try {
            (void)ov::readPlistFile(path);
            ADD_FAILURE() << path;
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.subject(), path.string());
            EXPECT_TRUE(std::string(error.what()).starts_with("'" + path.string() + "': "));
        }
    }
    const fs::path good = dir / "good.plist";
    // Binary mode keeps bytes that look like line ends from being translated on platforms that do
    // so.
    std::ofstream(good, std::ios::binary) << ov::writeBinaryPlist(sample());
    EXPECT_EQ(ov::readPlistFile(good), sample());
}

} // namespace
