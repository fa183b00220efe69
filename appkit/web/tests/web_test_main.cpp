// Entry point of the web view tests: WebEngine prepared, then one QApplication on the display
// that run_under_xvfb.sh made.
#include "appkit/web/web_engine_setup.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ov::prepareWebEngine();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
