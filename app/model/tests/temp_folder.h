// The model tests' temporary folders and whole-file reading: the foundation tests' helpers.
#pragma once

#include "foundation/tests/temp_folder.h"

namespace cw::test {

using ov::test::readFile;
using ov::test::TempFolder;

} // namespace cw::test
