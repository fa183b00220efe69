/*
 * Checks how a distribution script is read, rewritten and refused. The main test parses a sample
 * script, lists the package files it names, resolves each with a size and a version, and then
 * looks for exact elements in the output. That output is parsed once more to show that rewritten
 * references still give the plain file names. The other tests cover setting the product twice,
 * malformed input and external entities.
 */
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/product_distribution.h"

#include <gtest/gtest.h>

namespace {

using cw::pkg::PkgError;
using cw::pkg::ProductDistribution;

// The shape our build engine writes.
const char* const kDistribution = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<installer-gui-script minSpecVersion="2">
    <title>My App</title>
    <options customize="never" hostArchitectures="ppc,i386,x86_64,arm64"  />
    <volume-check>
        <allowed-os-versions>
            <os-version min="11.0.0" 
 />
        </allowed-os-versions>
    </volume-check>
        <pkg-ref id="abcdefghij" version="1.0" onConclusion="restart" auth="root">My-App.pkg</pkg-ref>
        <pkg-ref id="klmnopqrst" onConclusion="none">Tools &amp; More+.pkg</pkg-ref>
    <choices-outline>
        <line choice="abcdefghij"/>
    </choices-outline>
    <choice id="abcdefghij" title="My App" >
        <pkg-ref id="abcdefghij" />
    </choice>
</installer-gui-script>
)";

TEST(ProductDistribution, RewritesPackageReferencesIntoArchiveReferences) {
    ProductDistribution distribution(kDistribution);
    // The names come back unescaped, with "&amp;" read as "&". The pkg-ref inside the choice has
    // no text and adds no name.
    EXPECT_EQ(distribution.packageFileNames(),
              (std::vector<std::string>{"My-App.pkg", "Tools & More+.pkg"}));

    // The first reference already has version 1.0 and keeps it, so the "7" passed here must not
    // appear in it. The second has none and gains 2.0.
    distribution.resolvePackage("My-App.pkg", 1234, "7");
    distribution.resolvePackage("Tools & More+.pkg", 5, "2.0");
    const std::string out = distribution.xml();
    EXPECT_NE(
        out.find(
            R"(<pkg-ref id="abcdefghij" version="1.0" onConclusion="restart" auth="root" installKBytes="1234">#My-App.pkg</pkg-ref>)"),
        std::string::npos)
        << out;
    // The file name becomes a "#" reference with percent escapes: the space turns into %20, "&"
    // into %26 and "+" into %2B.
    EXPECT_NE(
        out.find(
            R"(<pkg-ref id="klmnopqrst" onConclusion="none" installKBytes="5" version="2.0">#Tools%20%26%20More%2B.pkg</pkg-ref>)"),
        std::string::npos)
        << out;
    // The choice refers to the package by id alone, so it must not gain a size, a version or a
    // file name.
    EXPECT_NE(out.find(R"(<pkg-ref id="abcdefghij"/>)"), std::string::npos) << out;

    // Reading our own output again names the same packages.
    EXPECT_EQ(ProductDistribution(out).packageFileNames(),
              (std::vector<std::string>{"My-App.pkg", "Tools & More+.pkg"}));
}

TEST(ProductDistribution, AddsTheProductElementOnce) {
    ProductDistribution distribution(kDistribution);
    distribution.setProduct("com.example.app", "1");
    distribution.setProduct("com.example.app", "2");
    const std::string out = distribution.xml();
    EXPECT_NE(out.find(R"(<product id="com.example.app" version="2"/>)"), std::string::npos) << out;
    // The search starts one character past the first match, so it finds something only if a second
    // product element was added.
    EXPECT_EQ(out.find("<product", out.find("<product") + 1), std::string::npos) << out;
}

TEST(ProductDistribution, RefusesTextThatIsNotAnInstallerScript) {
    // In turn: no text, no markup, a title that is never closed, and well-formed XML with the
    // wrong root element.
    for (const char* text :
         {"", "not xml at all", "<installer-gui-script><title>x</installer-gui-script>",
          "<?xml version=\"1.0\"?><html/>"})
        EXPECT_THROW(ProductDistribution{text}, PkgError) << text;
}

TEST(ProductDistribution, DoesNotExpandExternalEntities) {
    const std::string text = R"(<?xml version="1.0"?>
<!DOCTYPE installer-gui-script [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<installer-gui-script><title>&secret;</title><pkg-ref id="a">A.pkg</pkg-ref></installer-gui-script>)";
    ProductDistribution distribution(text);
    // The passwd file normally has a line that starts with "root:", so finding that text would
    // mean the entity was replaced by the file's content. The script itself must still parse
    // without an error.
    EXPECT_EQ(distribution.xml().find("root:"), std::string::npos);
}

} // namespace
