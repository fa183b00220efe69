// The user's files (preferences, desktop, application support, state) in one private folder for
// a whole test run, so widget and web view tests never read or write the user's own.
//
// Call before RUN_ALL_TESTS(); the folder is made when the tests start and removed at the end.
#pragma once

namespace ov::test {

void usePrivateUserFolders();

} // namespace ov::test
