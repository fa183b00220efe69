// What a process must do before its QApplication exists when it will show web views: share
// OpenGL contexts (WebEngine requires it) and, when running as root (CI containers), run
// Chromium without its sandbox, which refuses to start as root.
//
// Thread rules: call once from main() before the QApplication is made. Nothing throws.
#pragma once

namespace ov {

void prepareWebEngine();

} // namespace ov
