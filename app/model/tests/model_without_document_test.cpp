// Built against the tool's configuration of the model: the installer has no
// document link and nothing declares the document class.
#include "app/model/pkg_installer.h"

#include <gtest/gtest.h>

namespace {

template <class T>
concept HasDocumentLink = requires(T& installer) {
    installer.document;
};

static_assert(!HasDocumentLink<cw::PkgInstaller>,
              "the tool's installer must not carry a document link");

TEST(PkgInstaller, ToolConfigurationHasNoDocumentLink) {
    cw::PkgInstaller installer;
    EXPECT_EQ(installer.name(), "My App");
    EXPECT_EQ(installer.components().size(), 1u);
}

} // namespace
