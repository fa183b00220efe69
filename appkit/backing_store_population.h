// Window pixels asked for in one go. A top-level window's first paint writes every pixel of a
// backing store allocated just before, and each 4 KiB page of it then faults on its own: where a
// fault is dear (about 10 µs on virtual machines) the first document window's and its sheet's
// 4.7 MB cost more than painting them. Before a top-level window is first painted (and again when
// it is exposed at a new size) its backing store is sized and all its pages are asked for with one
// call (MADV_POPULATE_WRITE), about a tenth of the cost. What is drawn does not change.
//
// Thread rules: GUI thread, after the QApplication exists. Nothing fails: where the kernel cannot
// populate (before Linux 5.14) or the backing store is not memory, the pages fault as before.
#pragma once

namespace ov {

void installBackingStorePopulation();

} // namespace ov
