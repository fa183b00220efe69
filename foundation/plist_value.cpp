/*
 * Converts property lists, XML or binary, and JSON to and from PlistValue trees. Reading chooses
 * the form by the first eight bytes, runs a check of its own over the raw bytes, lets libplist
 * parse them and then copies the node tree into values, so nothing of libplist outlives the call.
 * Writing goes the other way: a node tree is built from the value and serialised. JSON is
 * converted directly, without libplist. The recursive conversions carry their depth and give up
 * beyond kMaxPlistDepth, and failures found here are thrown as OVError in kPlistErrorDomain.
 */
#include "foundation/plist_value.h"

#include "foundation/base64.h"
#include "foundation/file_contents.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <plist/plist.h>
#include <sstream>

namespace ov {

namespace {

using namespace std::chrono;

// Property lists count time from 2001-01-01 00:00:00 UTC.
constexpr sys_seconds kReferenceDate{seconds{978307200}};

// Being [[noreturn]], a call can end a switch case or a function with a result without a return
// after it.
[[noreturn]] void fail(PlistErrorCode code, std::string description) {
    throw OVError(kPlistErrorDomain, static_cast<int>(code), std::move(description));
}

// plist_free() frees a node with all its children, so only the root of a tree may have an owner. A
// node handed to a parent must be released from its PlistNode first, or it would be freed twice.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// For buffers that libplist allocates and leaves to the caller to free.
struct MallocFree {
    void operator()(char* text) const { std::free(text); }
};
using MallocText = std::unique_ptr<char, MallocFree>;

// Gives a std::string rather than a char pointer so that wrongKind() can join it to literals with
// +.
std::string describeKind(PlistValue::Kind kind) {
    return PlistValue::kindName(kind);
}

// --- libplist nodes to values -------------------------------------------------------------

PlistValue fromNode(plist_t node, int depth) {
    // The root has depth 0, so a value exactly kMaxPlistDepth levels below it is still accepted.
    // The node is only borrowed; the caller keeps the root alive until the copy is complete.
    if (depth > kMaxPlistDepth)
        fail(PlistErrorCode::TooDeep, "property list is nested more than " +
                                          std::to_string(kMaxPlistDepth) + " levels deep");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue(value != 0);
    }
    case PLIST_UINT: {
        // Integers are kept as their 64-bit pattern, so negative numbers come back signed.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // A pattern with all 64 bits set becomes -1. An unsigned number of 2^63 or more would turn
        // negative here as well, which is why the checks before parsing look for such integers.
        return PlistValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue(value);
    }
    case PLIST_STRING: {
        // The pointer form keeps the length: the copying accessor asserts on embedded NULs.
        uint64_t length = 0;
        // The text still belongs to the node, so it is copied here, by length and not up to the
        // first NUL.
        const char* text = plist_get_string_ptr(node, &length);
        return PlistValue(text ? std::string(text, length) : std::string());
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        // Takes ownership before the bytes are copied, so the buffer is freed even if building the
        // vector throws. A null buffer gives empty data.
        MallocText bytes(raw);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.get());
        return PlistValue(begin ? PlistValue::Data(begin, begin + length) : PlistValue::Data());
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        // The seconds count from kReferenceDate and may be negative. For example sec 86400 with
        // usec 500000 is 2001-01-02 00:00:00.5 UTC.
        plist_get_date_val(node, &sec, &usec);
        return PlistValue(PlistValue::Date(duration_cast<system_clock::duration>(
            kReferenceDate.time_since_epoch() + seconds{sec} + microseconds{usec})));
    }
    case PLIST_ARRAY: {
        PlistValue::Array items;
        const uint32_t size = plist_array_get_size(node);
        items.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (!item)
                fail(PlistErrorCode::Malformed, "array item " + std::to_string(i) + " is missing");
            items.push_back(fromNode(item, depth + 1));
        }
        return PlistValue(std::move(items));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary members;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        // The iterator needs an owner because fail() and the recursive call below may leave the
        // loop by an exception.
        std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            // The end of the dictionary shows only as a null item. The key is a fresh allocation
            // at each step and gets its owner before either test.
            plist_dict_next_item(node, iter, &rawKey, &item);
            MallocText key(rawKey);
            if (!item)
                break;
            if (!key)
                fail(PlistErrorCode::Malformed, "dictionary has a member without a key");
            // If a key came twice, the later member would replace the earlier one.
            members.insert_or_assign(key.get(), fromNode(item, depth + 1));
        }
        return PlistValue(std::move(members));
    }
    case PLIST_UID: {
        // Keyed archives refer to objects by uid; the XML form of one is this dictionary.
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return PlistValue(PlistValue::Dictionary{{"CF$UID", static_cast<std::int64_t>(value)}});
    }
    case PLIST_KEY:
    case PLIST_NONE:
    default:
        fail(PlistErrorCode::Malformed, "property list holds a value of an unknown kind");
    }
}

// Shared by the XML and the binary check, so that both forms report the same error.
[[noreturn]] void failIntegerRange() {
    fail(PlistErrorCode::Malformed,
         "property list holds an integer beyond the signed 64-bit range");
}

// 2^31 seconds are about 68 years, so a signed 32-bit count around 2001 reaches from December 1932
// to January 2069. The years 1933 to 2068 are those that fit in full.
[[noreturn]] void failDateRange() {
    fail(PlistErrorCode::Malformed,
         "property list holds a date outside 1933-2068, which cannot be read correctly");
}

// Whether decimal or 0x-hexadecimal text with an optional sign lies outside the signed 64-bit
// range; text that is no such number is left to the parser.
bool integerTextOutOfRange(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    bool negative = false;
    // std::from_chars accepts no sign for an unsigned type and no 0x prefix in base 16, so both
    // are taken off first. The sign is remembered for the limit below.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // No digit was read, so this is no number and not a matter of range.
    if (end == text.data())
        return false;
    if (error == std::errc::result_out_of_range)
        return true;
    // The negative side reaches one further: "-9223372036854775808" has magnitude 2^63 and passes,
    // while the same digits without the minus exceed 2^63 - 1 and are refused.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    return magnitude > limit;
}

// libplist parses recursively and reads integers and dates into narrower types without saying
// so. Before it sees XML, refuse container nesting deeper than kMaxPlistDepth, integers beyond
// 64 bits and dates beyond the 32-bit seconds around 2001 it keeps them in. Tags inside comments
// or CDATA count too, which only errs on the side of refusing.
void checkXml(std::string_view xml) {
    // This is a scan and not a parse: it stops at each "<" and judges by the characters that
    // follow. Depth counts the array and dict elements open at that point.
    int depth = 0;
    for (size_t pos = xml.find('<'); pos != std::string_view::npos; pos = xml.find('<', pos + 1)) {
        std::string_view rest = xml.substr(pos + 1);
        if (rest.starts_with("integer>")) {
            // The text runs from behind "integer>", which is 8 characters, to the next "<".
            // Without one, the subtraction leaves a huge count, which substr() cuts to the end of
            // the input.
            const std::string_view text = rest.substr(8, rest.find('<', 8) - 8);
            if (integerTextOutOfRange(text))
                failIntegerRange();
            continue;
        }
        if (rest.starts_with("date>")) {
            std::string_view text = rest.substr(5, rest.find('<', 5) - 5);
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
                text.remove_prefix(1);
            int year = 0;
            // Only the leading year is read: "2024-05-01T00:00:00Z" stops at the first "-" with
            // 2024. Text without a number is left to the parser, but a year too long for an int
            // sets an error and is refused.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), year);
            if (end != text.data() && (error != std::errc() || year < 1933 || year > 2068))
                failDateRange();
            continue;
        }
        const bool closing = !rest.empty() && rest.front() == '/';
        // With the slash gone, the opening and closing tags share the name test below.
        if (closing)
            rest.remove_prefix(1);
        const bool isContainer = rest.starts_with("array") || rest.starts_with("dict");
        if (!isContainer)
            continue;
        const size_t end = rest.find('>');
        // "<array/>" opens nothing that a later tag would close, so it must not add a level. Here
        // rest is "array/>", end is 6 and the character at 5 is the slash.
        const bool selfClosing = end != std::string_view::npos && end > 0 && rest[end - 1] == '/';
        // The outermost container counts 1 here but has depth 0 in fromNode(). With kMaxPlistDepth
        // containers inside one another, the leaves of the innermost reach depth kMaxPlistDepth
        // there, which is still accepted.
        if (closing)
            --depth;
        else if (!selfClosing && ++depth > kMaxPlistDepth)
            fail(PlistErrorCode::TooDeep, "property list is nested more than " +
                                              std::to_string(kMaxPlistDepth) + " levels deep");
    }
}

// The binary form's trailer (last 32 bytes): offset size, reference size, object count, root
// object, offset table position. Containers refer to other objects by index, and libplist
// expands every reference into a node of its own, recursively. So before it parses, the
// reference graph is walked here: cycles, nesting deeper than kMaxPlistDepth and sharing that
// would expand a small file into a huge tree are refused.
class BinaryStructureCheck {
public:
    // Keeps only a view, so the bytes must outlive the check.
    explicit BinaryStructureCheck(std::string_view bytes) : m_bytes(bytes) {}

    // Validates the trailer, prepares one entry per object and then walks from the root object.
    // The later reads rely on the bounds established here. It returns normally or throws.
    void run() {
        // The smallest size that has room for the 8-byte signature and the 32-byte trailer without
        // overlap.
        if (m_bytes.size() < 8 + 32)
            fail(PlistErrorCode::Malformed, "binary property list is truncated");
        const std::string_view trailer = m_bytes.substr(m_bytes.size() - 32);
        m_offsetSize = static_cast<uint8_t>(trailer[6]);
        m_refSize = static_cast<uint8_t>(trailer[7]);
        m_objectCount = readBigEndian(trailer.substr(8, 8));
        const uint64_t root = readBigEndian(trailer.substr(16, 8));
        m_offsetTable = readBigEndian(trailer.substr(24, 8));
        const uint64_t tableEnd = m_bytes.size() - 32;
        // The order matters: the size tests come before the division and the position test before
        // the subtraction, so neither can divide by zero nor wrap around. Dividing instead of
        // multiplying avoids overflow with a huge count. With 10 bytes between table and trailer
        // and 1-byte offsets, 10 objects pass and 11 are refused. This also ties the object count
        // to the file size before memory is allocated for it.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 ||
            m_objectCount == 0 || root >= m_objectCount || m_offsetTable < 8 ||
            m_offsetTable > tableEnd || (tableEnd - m_offsetTable) / m_offsetSize < m_objectCount)
            fail(PlistErrorCode::Malformed, "binary property list has an invalid trailer");
        m_nodes.assign(m_objectCount, kUnknown);
        // For 10 objects the limit is 10 * 64 + 1024 = 1664 nodes; the constant part leaves small
        // files some room.
        m_maxNodes = m_objectCount * kMaxExpansion + 1024;
        walk(root, 0);
    }

private:
    // Markers at the top of the range, which real counts do not reach because walk() refuses
    // totals above m_maxNodes.
    static constexpr uint64_t kUnknown = ~uint64_t{0};
    static constexpr uint64_t kVisiting = kUnknown - 1;
    // Writers share equal leaves (strings, numbers) between containers, which expands a little;
    // more than this is a file built to exhaust memory.
    static constexpr uint64_t kMaxExpansion = 64;

    // The first byte is the most significant: 01 02 gives 258. Callers pass at most 8 bytes, as
    // more would shift the leading ones out. The cast to uint8_t keeps a char above 0x7F from
    // being sign-extended.
    static uint64_t readBigEndian(std::string_view bytes) {
        uint64_t value = 0;
        for (char c : bytes)
            value = (value << 8) | static_cast<uint8_t>(c);
        return value;
    }

    [[noreturn]] static void malformed(const std::string& what) {
        fail(PlistErrorCode::Malformed, "binary property list " + what);
    }

    // Gives the number of nodes object `index` expands to.
    uint64_t walk(uint64_t index, int level) {
        // A depth-first walk that remembers its results: each object's contents are examined once,
        // while its node count is added again for every reference to it.
        if (level > kMaxPlistDepth)
            fail(PlistErrorCode::TooDeep, "property list is nested more than " +
                                              std::to_string(kMaxPlistDepth) + " levels deep");
        uint64_t& known = m_nodes[index];
        // An object that is entered but not yet finished is an ancestor of the one that refers to
        // it, so this reference closes a cycle.
        if (known == kVisiting)
            malformed("refers to itself");
        if (known != kUnknown)
            return known;
        known = kVisiting;
        // The index is below m_objectCount, as run() or the loop below has checked, and the table
        // was found to hold that many entries, so this read stays within the bytes.
        const uint64_t offset =
            readBigEndian(m_bytes.substr(m_offsetTable + index * m_offsetSize, m_offsetSize));
        // Objects lie between the 8-byte signature and the offset table.
        if (offset < 8 || offset >= m_offsetTable)
            malformed("has an object outside its data");
        const auto [type, count, pos] = header(offset);
        checkScalar(offset);
        uint64_t nodes = 1;
        if (type == 0xA || type == 0xC || type == 0xD) {
            // A dictionary (type 0xD) lists all its key references and then all its value
            // references: a count of 2 means key, key, value, value. Doubling cannot overflow
            // because header() limits the count to m_offsetTable.
            const uint64_t references = type == 0xD ? count * 2 : count;
            if (references > (m_offsetTable - pos) / m_refSize)
                malformed("is truncated");
            for (uint64_t i = 0; i < references; ++i) {
                const uint64_t child =
                    readBigEndian(m_bytes.substr(pos + i * m_refSize, m_refSize));
                if (child >= m_objectCount)
                    malformed("refers to a missing object");
                // The first half of the references are keys. This must come before the walk, which
                // does not know that the object serves as a key.
                if (type == 0xD && i < count)
                    checkKey(child);
                // An array with two references to an array that refers twice to one string expands
                // to 1 + 3 + 3 = 7 nodes, although the file holds only 3 objects. Testing the sum
                // after each child stops early and keeps it from overflowing.
                nodes += walk(child, level + 1);
                if (nodes > m_maxNodes)
                    malformed("expands to far more values than it holds");
            }
        }
        // Replaces kVisiting only once all children are counted; from now on the object may be
        // shared.
        m_nodes[index] = nodes;
        return nodes;
    }

    // The decoded start of an object. The payload is the position of the first byte after the
    // marker and any separate count.
    struct Header {
        uint8_t type;
        uint64_t count; // the low nibble, or the integer that follows when it is 0xF
        uint64_t payload;
    };

    // Marker 0xA3 gives type 0xA, count 3 and a payload at offset + 1. The bytes 5F 10 14 give
    // type 0x5, count 20 and a payload at offset + 3, since the count sits in an integer object of
    // its own. The offset must already be known to lie before the offset table.
    Header header(uint64_t offset) const {
        const uint8_t marker = static_cast<uint8_t>(m_bytes[offset]);
        Header result{static_cast<uint8_t>(marker >> 4), marker & 0x0Fu, offset + 1};
        // Below type 0x4 a low nibble of 0xF does not announce a separate count.
        if (result.count == 0x0F && result.type >= 0x4) {
            // The count follows as an integer object: marker 0x1n, then 2^n bytes.
            const uint64_t pos = result.payload;
            if (pos >= m_offsetTable || (static_cast<uint8_t>(m_bytes[pos]) >> 4) != 0x1)
                malformed("has a bad count");
            // The nibble is at most 15, so the shift cannot overflow; widths above 8 bytes would
            // not fit a uint64_t and are refused next.
            const uint64_t width = uint64_t{1} << (static_cast<uint8_t>(m_bytes[pos]) & 0x0F);
            if (width > 8 || pos + 1 + width > m_offsetTable)
                malformed("has a bad count");
            result.count = readBigEndian(m_bytes.substr(pos + 1, width));
            result.payload = pos + 1 + width;
        }
        // A coarse bound that keeps the arithmetic on counts in walk() and checkKey() from
        // overflowing. Whether the contents really fit is tested there with the exact unit size.
        if (result.count > m_offsetTable)
            malformed("is truncated");
        return result;
    }

    // Integers wider than 64 bits and dates beyond 32-bit seconds would be read wrongly.
    void checkScalar(uint64_t offset) const {
        const uint8_t marker = static_cast<uint8_t>(m_bytes[offset]);
        if (marker == 0x14) {
            // 16 bytes: fits only when the value is a non-negative 63-bit number.
            if (offset + 17 > m_offsetTable)
                malformed("is truncated");
            // 2^63 has an empty upper half but the top bit of the lower half set, so it is
            // refused; 2^63 - 1 passes.
            if (readBigEndian(m_bytes.substr(offset + 1, 8)) != 0 ||
                readBigEndian(m_bytes.substr(offset + 9, 8)) >> 63)
                failIntegerRange();
        } else if (marker == 0x33) {
            if (offset + 9 > m_offsetTable)
                malformed("is truncated");
            const uint64_t bits = readBigEndian(m_bytes.substr(offset + 1, 8));
            double seconds = 0;
            // Copies the bit pattern into the double, as a pointer cast would break the aliasing
            // rules.
            std::memcpy(&seconds, &bits, sizeof seconds);
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. The upper bound is exclusive at 2^31, so 2147483647.5 still passes.
            if (!(seconds >= std::numeric_limits<int32_t>::min() &&
                  seconds < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1))
                failDateRange();
        }
    }

    // Keys with NUL characters abort inside libplist, so they are refused here.
    void checkKey(uint64_t index) const {
        // The offset is tested here as well because walk() has not necessarily visited the key
        // yet. The caller has already checked the index.
        const uint64_t offset =
            readBigEndian(m_bytes.substr(m_offsetTable + index * m_offsetSize, m_offsetSize));
        if (offset < 8 || offset >= m_offsetTable)
            malformed("has an object outside its data");
        const auto [type, count, pos] = header(offset);
        if (type != 0x5 && type != 0x6 && type != 0x7)
            return; // libplist refuses keys that are not text itself
        // Type 0x6 holds two-byte characters, and its count is in characters, not bytes.
        const uint64_t unit = type == 0x6 ? 2 : 1;
        if (count > (m_offsetTable - pos) / unit)
            malformed("is truncated");
        const std::string_view text = m_bytes.substr(pos, count * unit);
        // In two-byte text a single zero byte is normal: "A" is 00 41. Only a unit with both bytes
        // zero is a NUL, so the loop advances by whole units.
        for (uint64_t i = 0; i < text.size(); i += unit)
            if (text[i] == '\0' && (unit == 1 || text[i + 1] == '\0'))
                malformed("has a key with a NUL character");
    }

    std::string_view m_bytes;
    uint8_t m_offsetSize = 0;
    uint8_t m_refSize = 0;
    uint64_t m_objectCount = 0;
    // Also the end of the object data, and so the upper bound for objects and their contents.
    uint64_t m_offsetTable = 0;
    uint64_t m_maxNodes = 0;
    // One entry per object: kUnknown, kVisiting or the number of nodes the object expands to.
    std::vector<uint64_t> m_nodes;
};

// --- values to libplist nodes -------------------------------------------------------------

std::string atPath(const std::string& path) {
    // Paths grow in toNode(), for example "/files[2]/name". The root has an empty path and adds
    // nothing to the message.
    return path.empty() ? "" : " at " + path;
}

// Strings and keys go to libplist as C strings, so anything after a NUL would be lost without
// notice. For a key, the path names the dictionary that holds it.
void checkText(const std::string& text, const std::string& path) {
    if (text.find('\0') != std::string::npos)
        fail(PlistErrorCode::Unwritable,
             "a property list cannot hold text with NUL characters" + atPath(path));
}

// Builds the tree from the top down, with each unfinished node held by a PlistNode, so an
// exception from deep inside frees everything built so far. The path serves only the error
// messages.
PlistNode toNode(const PlistValue& value, int depth, const std::string& path) {
    if (depth > kMaxPlistDepth)
        fail(PlistErrorCode::TooDeep,
             "value is nested more than " + std::to_string(kMaxPlistDepth) + " levels deep");
    switch (value.kind()) {
    case PlistValue::Kind::Null:
        fail(PlistErrorCode::Unwritable, "a property list cannot hold a null value" + atPath(path));
    case PlistValue::Kind::String:
        checkText(value.asString(), path);
        return PlistNode(plist_new_string(value.asString().c_str()));
    case PlistValue::Kind::Integer:
        return PlistNode(plist_new_uint(static_cast<uint64_t>(value.asInteger())));
    case PlistValue::Kind::Real:
        return PlistNode(plist_new_real(value.asReal()));
    case PlistValue::Kind::Boolean:
        return PlistNode(plist_new_bool(value.asBoolean() ? 1 : 0));
    case PlistValue::Kind::Date: {
        const auto since = duration_cast<microseconds>(value.asDate() - kReferenceDate);
        // Rounding down, not toward zero, keeps usec between 0 and 999999 for dates before 2001
        // too: half a second before 2001 is sec -1 and usec 500000.
        const auto sec = floor<seconds>(since);
        const auto usec = since - sec;
        if (sec.count() < std::numeric_limits<int32_t>::min() ||
            sec.count() > std::numeric_limits<int32_t>::max())
            fail(PlistErrorCode::Unwritable,
                 "a property list cannot hold a date this far from 2001" + atPath(path));
        return PlistNode(
            plist_new_date(static_cast<int32_t>(sec.count()), static_cast<int32_t>(usec.count())));
    }
    case PlistValue::Kind::Data: {
        const auto& data = value.asData();
        return PlistNode(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case PlistValue::Kind::Array: {
        PlistNode array(plist_new_array());
        const auto& items = value.asArray();
        for (size_t i = 0; i < items.size(); ++i) {
            // The item is finished before the array takes it over; release() then passes ownership
            // on, and freeing the array frees the item.
            PlistNode item = toNode(items[i], depth + 1, path + "[" + std::to_string(i) + "]");
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    case PlistValue::Kind::Dictionary: {
        PlistNode dict(plist_new_dict());
        for (const auto& [key, member] : value.asDictionary()) {
            checkText(key, path);
            PlistNode item = toNode(member, depth + 1, path + "/" + key);
            plist_dict_set_item(dict.get(), key.c_str(), item.release());
        }
        return dict;
    }
    }
    // Reached only for a kind that the switch does not list.
    fail(PlistErrorCode::Unwritable, "unknown value kind");
}

// --- JSON --------------------------------------------------------------------------------

std::string base64(const PlistValue::Data& data) {
    return base64Encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string iso8601(PlistValue::Date date) {
    const auto micros = duration_cast<microseconds>(date.time_since_epoch());
    // Rounding down keeps the fraction non-negative for dates before 1970. 1500000 microseconds
    // become "1970-01-01T00:00:01.500000Z"; whole seconds are written without a fraction.
    const auto secs = floor<seconds>(micros);
    const auto fraction = (micros - secs).count();
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    // gmtime_r() fills the caller's own tm, so concurrent conversions do not share a buffer as
    // they would with gmtime().
    if (!gmtime_r(&t, &tm))
        fail(PlistErrorCode::Unwritable, "date cannot be written as text");
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string text = buffer;
    if (fraction != 0) {
        char frac[32];
        std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(fraction));
        text += frac;
    }
    return text + "Z";
}

nlohmann::json toJsonAt(const PlistValue& value, int depth) {
    if (depth > kMaxPlistDepth)
        fail(PlistErrorCode::TooDeep,
             "value is nested more than " + std::to_string(kMaxPlistDepth) + " levels deep");
    switch (value.kind()) {
    case PlistValue::Kind::Null:
        return nullptr;
    case PlistValue::Kind::String:
        return value.asString();
    case PlistValue::Kind::Integer:
        return value.asInteger();
    case PlistValue::Kind::Real:
        // JSON has no NaN or infinity, so these become null.
        return std::isfinite(value.asReal()) ? nlohmann::json(value.asReal()) : nlohmann::json();
    case PlistValue::Kind::Boolean:
        return value.asBoolean();
    case PlistValue::Kind::Date:
        return iso8601(value.asDate());
    case PlistValue::Kind::Data:
        return base64(value.asData());
    case PlistValue::Kind::Array: {
        // A default-made json is null; starting from array() makes an empty list come out as [],
        // and object() below does the same for {}.
        nlohmann::json array = nlohmann::json::array();
        for (const auto& item : value.asArray())
            array.push_back(toJsonAt(item, depth + 1));
        return array;
    }
    case PlistValue::Kind::Dictionary: {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, member] : value.asDictionary())
            object[key] = toJsonAt(member, depth + 1);
        return object;
    }
    }
    return nullptr;
}

PlistValue fromJsonAt(const nlohmann::json& json, int depth) {
    if (depth > kMaxPlistDepth)
        fail(PlistErrorCode::TooDeep,
             "JSON is nested more than " + std::to_string(kMaxPlistDepth) + " levels deep");
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        // Null is accepted here although toNode() refuses it, so a value read from JSON may fail
        // when written as a property list.
        return PlistValue();
    case nlohmann::json::value_t::boolean:
        return PlistValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return PlistValue(json.get<std::int64_t>());
    // The JSON parser stores non-negative integers as unsigned, so ordinary numbers such as 5
    // arrive here and not in the signed case.
    case nlohmann::json::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(PlistErrorCode::Malformed,
                 "JSON integer " + std::to_string(value) + " is beyond the signed 64-bit range");
        return PlistValue(static_cast<std::int64_t>(value));
    }
    case nlohmann::json::value_t::number_float:
        return PlistValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return PlistValue(json.get_ref<const std::string&>());
    // JSON text never gives this type; it comes from binary formats or from code that builds the
    // json itself.
    case nlohmann::json::value_t::binary: {
        const auto& binary = json.get_binary();
        return PlistValue(PlistValue::Data(binary.begin(), binary.end()));
    }
    case nlohmann::json::value_t::array: {
        PlistValue::Array items;
        items.reserve(json.size());
        for (const auto& item : json)
            items.push_back(fromJsonAt(item, depth + 1));
        return PlistValue(std::move(items));
    }
    case nlohmann::json::value_t::object: {
        PlistValue::Dictionary members;
        for (const auto& [key, member] : json.items())
            members.insert_or_assign(key, fromJsonAt(member, depth + 1));
        return PlistValue(std::move(members));
    }
    // A discarded value is what the JSON parser returns for bad text when its exceptions are
    // turned off.
    case nlohmann::json::value_t::discarded:
    default:
        fail(PlistErrorCode::Malformed, "JSON value is not usable");
    }
}

} // namespace

// --- PlistValue ----------------------------------------------------------------------------

const char* PlistValue::kindName(Kind kind) {
    switch (kind) {
    case Kind::Null:
        return "null";
    case Kind::String:
        return "string";
    case Kind::Integer:
        return "integer";
    case Kind::Real:
        return "real";
    case Kind::Boolean:
        return "boolean";
    case Kind::Date:
        return "date";
    case Kind::Data:
        return "data";
    case Kind::Array:
        return "array";
    case Kind::Dictionary:
        return "dictionary";
    }
    return "unknown";
}

namespace {
[[noreturn]] void wrongKind(PlistValue::Kind wanted, PlistValue::Kind actual) {
    fail(PlistErrorCode::WrongKind,
         "expected " + describeKind(wanted) + " but found " + describeKind(actual));
}
} // namespace

// The common body of the accessors: gives the held alternative in place, or throws WrongKind. No
// conversion takes place. The auto pointer takes on the constness of m_value, so the same text
// serves const and non-const accessors.
#define OV_PLIST_GET(Type, KindName)                                                               \
    if (auto* held = std::get_if<Type>(&m_value))                                                  \
        return *held;                                                                              \
    wrongKind(Kind::KindName, kind());

const std::string& PlistValue::asString() const {
    OV_PLIST_GET(std::string, String)} std::int64_t PlistValue::asInteger() const {
    OV_PLIST_GET(std::int64_t, Integer)
}
bool PlistValue::asBoolean() const {
    OV_PLIST_GET(bool, Boolean)} PlistValue::Date PlistValue::asDate() const {
    OV_PLIST_GET(Date, Date)
}
const PlistValue::Data& PlistValue::asData() const {
    OV_PLIST_GET(Data, Data)
}
const PlistValue::Array& PlistValue::asArray() const {
    OV_PLIST_GET(Array, Array)} PlistValue::Array& PlistValue::asArray() {
    OV_PLIST_GET(Array, Array)
}
const PlistValue::Dictionary& PlistValue::asDictionary() const {
    OV_PLIST_GET(Dictionary, Dictionary)} PlistValue::Dictionary& PlistValue::asDictionary() {
    OV_PLIST_GET(Dictionary, Dictionary)
}

#undef OV_PLIST_GET

// Unlike the other accessors this one converts: an integer 3 gives 3.0. Integers beyond 2^53 in
// magnitude may be rounded.
double PlistValue::asReal() const {
    if (auto* real = std::get_if<double>(&m_value))
        return *real;
    if (auto* integer = std::get_if<std::int64_t>(&m_value))
        return static_cast<double>(*integer);
    wrongKind(Kind::Real, kind());
}

// A null pointer means either that the key is absent or that this is no dictionary; neither
// throws. The pointer refers into this value and must not be kept beyond the member's life.
const PlistValue* PlistValue::find(const std::string& key) const {
    const auto* dict = std::get_if<Dictionary>(&m_value);
    if (!dict)
        return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

// Casting const away is allowed because this object itself is not const; as_const() only selects
// the other overload.
PlistValue* PlistValue::find(const std::string& key) {
    return const_cast<PlistValue*>(std::as_const(*this).find(key));
}

// A missing member gives a shared null value that lives as long as the program, so lookups can be
// chained: v["a"]["b"] is null even when "a" is absent.
const PlistValue& PlistValue::operator[](const std::string& key) const {
    static const PlistValue kNull;
    const PlistValue* member = find(key);
    return member ? *member : kNull;
}

// Meant for building: null turns into an empty dictionary, and an absent key is added with a null
// value. Even a mere read through a non-const value therefore adds the key, and a null left there
// makes writing fail. Other kinds throw WrongKind.
PlistValue& PlistValue::operator[](const std::string& key) {
    if (isNull())
        m_value = Dictionary();
    return asDictionary()[key];
}

// --- reading and writing -------------------------------------------------------------------

PlistValue readPlist(std::string_view bytes) {
    if (bytes.empty())
        fail(PlistErrorCode::Malformed, "property list is empty");
    // libplist takes the length as 32 bits, so the casts below would cut a larger size short.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        fail(PlistErrorCode::Malformed, "property list is too large");
    const bool binary = bytes.starts_with("bplist00");
    // Each check throws on refusal, so the parser is reached only by input that passed.
    if (binary)
        BinaryStructureCheck(bytes).run();
    else if (bytes.find('\0') != std::string_view::npos)
        // XML cannot carry NUL characters, and libplist aborts on keys holding one.
        fail(PlistErrorCode::Malformed, "XML property list contains a NUL character");
    else
        checkXml(bytes);

    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // Owns the tree before anything can throw, including fromNode(). Success is judged by the root
    // alone, which stays null when parsing fails.
    PlistNode owner(root);
    if (!root)
        fail(PlistErrorCode::Malformed,
             binary ? "not a valid binary property list" : "not a valid XML property list");
    return fromNode(root, 0);
}

PlistValue readPlistFile(const std::filesystem::path& path) {
    std::string contents;
    try {
        // Failures to read are turned into this area's own error: the description is kept inside
        // the new one, while the original domain and code are dropped.
        contents = readFileContents(path, kPropertyListSizeLimit);
    } catch (const OVError& failure) {
        throw OVError(kPlistErrorDomain, static_cast<int>(PlistErrorCode::Unreadable),
                      "cannot read: " + failure.description(), path.string());
    }
    try {
        return readPlist(contents);
    } catch (OVError& error) {
        // Only here is the path known, so it is added to the caught object itself. The bare throw
        // passes on that same object with its code unchanged.
        error.setSubject(path.string());
        throw;
    }
}

std::string writeXmlPlist(const PlistValue& value) {
    PlistNode root = toNode(value, 0, "");
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &out, &length);
    if (!out)
        fail(PlistErrorCode::Unwritable, "value could not be written as an XML property list");
    // Copied by length into a string of its own, since the buffer must go back through libplist's
    // own free function.
    std::string text(out, length);
    plist_to_xml_free(out);
    return text;
}

std::string writeBinaryPlist(const PlistValue& value) {
    PlistNode root = toNode(value, 0, "");
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    if (!out)
        fail(PlistErrorCode::Unwritable, "value could not be written as a binary property list");
    // The length is essential here, because binary data can contain NUL bytes anywhere.
    std::string bytes(out, length);
    plist_to_bin_free(out);
    return bytes;
}

nlohmann::json toJson(const PlistValue& value) {
    return toJsonAt(value, 0);
}

// Not an exact inverse of toJson(): dates and data were written as text there and come back as
// strings.
PlistValue fromJson(const nlohmann::json& json) {
    return fromJsonAt(json, 0);
}

} // namespace ov
