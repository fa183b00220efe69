// Entry point of the web view tests: WebEngine prepared, then one QApplication on the display
// that run_under_xvfb.sh made, and the user's files in one private folder for the whole run.
#include "appkit/tests/private_user_folders.h"
#include "appkit/web/web_engine_setup.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ov::prepareWebEngine();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ov::test::usePrivateUserFolders();
    return RUN_ALL_TESTS();
}
