// The model knows nothing of the desktop application: the installer has no link to a document,
// so the application, the tool and the build engine share one model library and one layout.
#include "app/model/pkg_installer.h"

#include <gtest/gtest.h>

namespace {

template <class T>
concept HasDocumentLink = requires(T& installer) {
    installer.document;
};

static_assert(!HasDocumentLink<cw::PkgInstaller>, "the installer must not carry a document link");

TEST(PkgInstaller, HasNoDocumentLink) {
    cw::PkgInstaller installer;
    EXPECT_EQ(installer.name(), "My App");
    EXPECT_EQ(installer.components().size(), 1u);
}

} // namespace
