/*
 * Pins down which notifications an installer posts, how often and in what order. A recorder
 * observes both names on the default center and collects pairs of name and object; the tests
 * change an installer, then take the pairs and compare them. Taking empties the list, so a
 * comparison covers just what was posted since the previous one. The recorder has to exist before
 * the change under test.
 */
#include "app/model/pkg_installer.h"
#include "foundation/notification_center.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using cw::PkgComponent;
using cw::PkgInstaller;

// Records the installer's notifications, whichever installer posts them.
class NotificationRecorder {
public:
    // The callbacks capture this, so a recorder has to stay at its address for as long as it
    // observes.
    NotificationRecorder() {
        for (const std::string* name :
             {&PkgInstaller::ComponentsDidChange(), &PkgInstaller::NameDidChange()}) {
            // The nullptr object lets posts from any sender through. The copy and read tests need
            // that, because their new installers do not exist yet when observation starts.
            m_tokens.push_back(ov::NotificationCenter::defaultCenter().addObserver(
                *name, nullptr, std::nullopt, [this](const ov::Notification& notification) {
                    EXPECT_TRUE(notification.userInfo.isNull());
                    m_posts.emplace_back(notification.name, notification.object);
                }));
        }
    }
    std::vector<std::pair<std::string, const void*>> take() { return std::exchange(m_posts, {}); }

private:
    std::vector<ov::ObservationToken> m_tokens;
    // The object pointers are compared for identity and never dereferenced.
    std::vector<std::pair<std::string, const void*>> m_posts;
};

using Posts = std::vector<std::pair<std::string, const void*>>;

TEST(PkgInstallerNotifications, NamesAreTheReverseDomainTexts) {
    EXPECT_EQ(PkgInstaller::ComponentsDidChange(),
              "com.orvanegroup.cratewright.PkgInstaller.ComponentsDidChange");
    EXPECT_EQ(PkgInstaller::NameDidChange(),
              "com.orvanegroup.cratewright.PkgInstaller.NameDidChange");
}

TEST(PkgInstallerNotifications, EveryAssignmentPostsOnceWithTheInstallerAsObject) {
    NotificationRecorder recorder;
    PkgInstaller installer;
    EXPECT_TRUE(recorder.take().empty()) << "a new installer posts nothing";
    const auto components = PkgInstaller::ComponentsDidChange();
    const auto name = PkgInstaller::NameDidChange();

    installer.setName("My App");
    EXPECT_EQ(recorder.take(), (Posts{{name, &installer}})) << "also when the name is unchanged";
    installer.setComponents(installer.components());
    EXPECT_EQ(recorder.take(), (Posts{{components, &installer}}))
        << "also when the list is unchanged";
    // An empty list is replaced by a default one, which is why components()[0] is valid further
    // down. The replacement must not add a second post.
    installer.setComponents({});
    EXPECT_EQ(recorder.take(), (Posts{{components, &installer}}))
        << "the default replacement posts once";

    // The update finds its target by uid, so a component whose uid the installer does not hold
    // changes nothing.
    PkgComponent stranger = PkgComponent::defaultComponent();
    stranger.uid = "zzzzzzzzzz";
    installer.update(stranger);
    EXPECT_TRUE(recorder.take().empty()) << "no match: nothing posted";
    PkgComponent known = installer.components()[0];
    known.name = "Renamed";
    installer.update(known);
    EXPECT_EQ(recorder.take(), (Posts{{components, &installer}}));

    // A new root is announced as a change of the components, not of the name.
    installer.updateRootURL("/tmp/x/Doc.cratewright");
    EXPECT_EQ(recorder.take(), (Posts{{components, &installer}}));
}

TEST(PkgInstallerNotifications, CopyPostsNameThenComponentsForTheCopy) {
    PkgInstaller source;
    NotificationRecorder recorder;
    auto copy = source.copy();
    // The vectors compare element by element, so the order counts: name first, then components.
    // The object is the copy, not the source.
    EXPECT_EQ(recorder.take(), (Posts{{PkgInstaller::NameDidChange(), copy.get()},
                                      {PkgInstaller::ComponentsDidChange(), copy.get()}}));
}

TEST(PkgInstallerNotifications, ReadingAndWritingPostOnce) {
    cw::test::TempFolder folder;
    auto file = folder.path() / "P.cratewright";
    PkgInstaller installer;
    NotificationRecorder recorder;
    installer.write(file);
    // Writing announces the components of the written installer, and reading those of the new one;
    // neither posts a name change.
    EXPECT_EQ(recorder.take(), (Posts{{PkgInstaller::ComponentsDidChange(), &installer}}));
    auto read = PkgInstaller::read(file);
    EXPECT_EQ(recorder.take(), (Posts{{PkgInstaller::ComponentsDidChange(), read.get()}}));

    nlohmann::json record = installer.dictionaryRepresentation();
    auto withoutURL = PkgInstaller::fromDictionary(record, std::nullopt);
    EXPECT_TRUE(recorder.take().empty()) << "no document URL, no root update, nothing posted";
}

} // namespace
