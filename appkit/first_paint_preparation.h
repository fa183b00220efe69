// A window's first paint made once and into memory asked for in one go.
//
// Every widget shown asks to be painted later (Qt posts it an "update later" event); a window
// shown while the event loop runs (a sheet after its document window, a dialog) was exposed and
// painted before those requests came round, which then painted the whole window a second time.
// And the first paint wrote every pixel of a backing store allocated just before, each 4 KiB page
// of it faulting on its own: where a fault is dear (about 10 µs on virtual machines) the first
// document window's and its sheet's 4.7 MB cost more than painting them.
//
// When a top-level window is exposed, the pending repaint requests are taken in first (so the
// expose's paint covers them), and a backing store not yet of the window's size is sized as the
// paint would size it, all its pages asked for with one call (MADV_POPULATE_WRITE, about a tenth
// of the cost). What is drawn does not change.
//
// Thread rules: GUI thread, after the QApplication exists. Nothing fails: where the kernel cannot
// populate (before Linux 5.14) or the backing store is not memory, the pages fault as before.
#pragma once

namespace ov {

void installFirstPaintPreparation();

} // namespace ov
