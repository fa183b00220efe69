// Feeds arbitrary bytes to the update feed as the server's answer, once as JSON and once as XML
// (the content type the first byte picks); any outcome but the feed or its error is a fault.
#include "foundation/bundle.h"
#include "update/update_feed.h"
#include "update/update_host.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const ov::OVUpdateHost& fuzzHost() {
    static const ov::OVUpdateHost host(
        ov::Bundle("/opt/Host.app", "/opt/Host.app/Contents/Resources",
                   ov::PlistValue::Dictionary{{"CFBundleIdentifier", "com.example.host"},
                                              {"CFBundleName", "Host"},
                                              {"CFBundleVersion", "100"},
                                              {"CFBundleShortVersionString", "1.0"}}),
        "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    return host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* contentType = (data[0] & 1) ? "application/xml" : "application/json";
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    auto feed = std::make_shared<ov::OVUpdateFeed>(
        "https://example.com/feed", std::nullopt, nullptr,
        [](const std::shared_ptr<ov::OVUpdateFeed>&, const std::optional<ov::OVError>&) {},
        fuzzHost());
    try {
        feed->completeWithResponse(200, contentType, body);
    } catch (const ov::OVError&) {
    }
    return 0;
}
