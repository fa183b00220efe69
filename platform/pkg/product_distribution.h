// The Distribution document of a product archive: which component packages it
// names, and their rewriting into references that resolve inside the archive.
//
// One thread at a time. The constructor throws PkgError (invalidArgument) when the
// text is not well-formed XML or its root is not an installer script; the document is
// parsed without fetching anything from the network and without expanding
// external entities.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cw::pkg {

class ProductDistribution {
public:
    explicit ProductDistribution(std::string_view xml);
    ~ProductDistribution();
    ProductDistribution(const ProductDistribution&) = delete;
    ProductDistribution& operator=(const ProductDistribution&) = delete;

    // The component package file names the pkg-ref elements hold as text, in
    // document order, each once. A reference already in archive form ("#A%20B.pkg")
    // gives its decoded name ("A B.pkg").
    [[nodiscard]] std::vector<std::string> packageFileNames() const;

    // Every pkg-ref naming `fileName` becomes "#" + its percent-encoded name and
    // carries the package's installKBytes; a pkg-ref without a version gets `version`.
    void resolvePackage(const std::string& fileName, std::uint64_t installKBytes,
                        const std::string& version);

    // Adds or replaces the <product id=… version=…/> element.
    void setProduct(const std::string& identifier, const std::string& version);

    [[nodiscard]] std::string xml() const;

    // "My App+.pkg" -> "My%20App%2B.pkg": every byte outside A-Z a-z 0-9 - . _ ~ is escaped.
    [[nodiscard]] static std::string percentEncoded(std::string_view name);

private:
    struct Document;
    std::unique_ptr<Document> m_document;
};

} // namespace cw::pkg
