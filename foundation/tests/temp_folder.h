// The foundation and model tests' temporary folders and whole-file reading: the shared test
// support under the names these tests use.
#pragma once

#include "testing/temporary_folder.h"
#include "testing/test_files.h"

namespace ov::test {

using TempFolder = cw::testing::TemporaryFolder;
using cw::testing::readFile;

} // namespace ov::test
