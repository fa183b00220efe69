// A short description of the computer and its system, for the debug log and support e-mails.
//
// Any thread. Never fails: parts that cannot be found are left out.
#pragma once

#include <string>

namespace cw {

// Lines such as "System: Debian GNU/Linux 12 (bookworm)", "Kernel: linux 6.1.0",
// "Architecture: x86_64", "Toolkit: Qt 6.4.2".
[[nodiscard]] std::string systemProfileText();

} // namespace cw
