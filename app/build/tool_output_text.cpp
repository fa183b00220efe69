/*
 * Checks for UTF-8 first, because the Mac OS Roman fallback would accept any bytes.
 */
#include "app/build/tool_output_text.h"

#include "foundation/unicode_text.h"

namespace cw {

std::string decodeToolOutput(std::string_view bytes) {
    if (ov::isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return ov::decodeMacOSRoman(bytes);
}

} // namespace cw
