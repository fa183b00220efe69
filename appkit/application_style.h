// The application's widget style: the desktop's own style, with the icons Qt's widgets ask for
// when they are made but rarely show read on first use instead.
//
// The menu bar asks for its overflow button's icon when it is made, and that first icon read
// loads every image format plugin (see image_file_icons.h): a cost at every start for a button
// seen only when the menus do not fit.
//
// Thread rules: GUI thread, after the QApplication exists and before the first widget.
#pragma once

namespace ov {

void installApplicationStyle();

} // namespace ov
