// Feeds arbitrary bytes to the property-list reader and the JSON conversion; any outcome but a
// value or an OVError is a fault.
#include "foundation/plist_value.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace {

void readQuietly(std::string_view bytes) {
    try {
        (void)ov::readPlist(bytes);
    } catch (const ov::OVError&) {
    }
}

// Reaches the binary reader from text seeds too: the value is written in binary form, then
// damaged in a place and way the input's first bytes choose, and truncated.
void fuzzBinaryForm(const ov::PlistValue& value, const uint8_t* data, size_t size) {
    std::string binary;
    try {
        binary = ov::writeBinaryPlist(value);
    } catch (const ov::OVError&) {
        return;
    }
    readQuietly(binary);
    if (size < 3 || binary.empty())
        return;
    const size_t position = (data[0] | (data[1] << 8)) % binary.size();
    std::string damaged = binary;
    damaged[position] = static_cast<char>(damaged[position] ^ data[2]);
    readQuietly(damaged);
    readQuietly(std::string_view(binary).substr(0, position));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const ov::PlistValue value = ov::readPlist(bytes);
        (void)ov::fromJson(ov::toJson(value));
        fuzzBinaryForm(value, data, size);
        try {
            (void)ov::readPlist(ov::writeXmlPlist(value));
        } catch (const ov::OVError&) {
        }
    } catch (const ov::OVError&) {
    }

    const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_discarded()) {
        try {
            const ov::PlistValue value = ov::fromJson(json);
            (void)ov::toJson(value);
            fuzzBinaryForm(value, data, size);
        } catch (const ov::OVError&) {
        }
    }
    return 0;
}
