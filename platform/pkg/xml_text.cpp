#include "platform/pkg/xml_text.h"

#include "foundation/unicode_text.h"

namespace cw::pkg {

bool isValidXmlText(std::string_view text) {
    if (!ov::isValidUtf8(text))
        return false;
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)
            return false;
    }
    // U+FFFE and U+FFFF are not characters in XML.
    return text.find("\xEF\xBF\xBE") == std::string_view::npos &&
           text.find("\xEF\xBF\xBF") == std::string_view::npos;
}

} // namespace cw::pkg
