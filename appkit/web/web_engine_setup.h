// What a process must do before its QApplication exists when it may show web views: when running
// as root (CI containers), run Chromium without its sandbox, which refuses to start as root.
// It makes no OpenGL context and loads nothing: the web engine loads with the first web view
// (html_view.h), which also prepares the OpenGL sharing the engine asks for.
//
// Thread rules: call once from main() before the QApplication is made. Nothing throws.
#pragma once

namespace ov {

void prepareWebEngine();

} // namespace ov
