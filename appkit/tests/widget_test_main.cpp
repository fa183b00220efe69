// Entry point of the widget tests: one QApplication on the offscreen platform for every test, and
// the user's files in one private folder for the whole run.
#include "appkit/tests/private_user_folders.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs this binary at build time, where there may be no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ov::test::usePrivateUserFolders();
    return RUN_ALL_TESTS();
}
