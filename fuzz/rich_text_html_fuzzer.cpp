// Feeds arbitrary bytes, as an RTF document of the installer's content, to the RTF to HTML
// converter the content preview uses: it must give HTML for anything, never crash or hang.
//
// The first byte chooses whether the document has an attachment named "image.png", so that
// picture references are followed both ways.
#include "appkit/rich_text_html.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::set<std::string> attachments =
        data[0] % 2 == 0 ? std::set<std::string>{} : std::set<std::string>{"image.png"};
    const std::string rtf(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)ov::htmlFromRTF(rtf, attachments);
    // The same text without the RTF header goes the plain-text way.
    (void)ov::htmlFromPlainText(rtf);
    return 0;
}
