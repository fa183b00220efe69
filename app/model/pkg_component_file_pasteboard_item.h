// The record of one component file carried through a drag, so that a payload
// item can be dragged onto another component. The application's clipboard glue
// hands these property lists to and from the desktop's pasteboard.
//
// A plain value; one thread at a time per item. Reading a property list that is
// not a component file record gives no item; nothing throws.
#pragma once

#include "app/model/pkg_component_file.h"
#include "foundation/plist_value.h"

#include <optional>
#include <string>
#include <vector>

namespace cw {

// The pasteboard type of a dragged component file.
[[nodiscard]] const std::string& componentFilePasteboardType();

class PkgComponentFilePasteboardItem {
public:
    // How the pasteboard should hand over the contents of a type.
    enum class ReadingOption { asData, asPropertyList };

    // An item that carries its own copy of `file`.
    explicit PkgComponentFilePasteboardItem(PkgComponentFile file) : m_file(std::move(file)) {}

    [[nodiscard]] const PkgComponentFile& file() const { return m_file; }

    // The types an item writes: the component file type alone.
    [[nodiscard]] std::vector<std::string> writableTypes() const;
    // For the component file type: the component file record ("uid", "source",
    // "destination") as a property-list dictionary; for any other type: none.
    [[nodiscard]] std::optional<ov::PlistValue>
    pasteboardPropertyList(const std::string& type) const;

    // The types an item can be read from: the component file type alone.
    [[nodiscard]] static std::vector<std::string> readableTypes();
    // A property list for the component file type, data for any other.
    [[nodiscard]] static ReadingOption readingOptions(const std::string& type);
    // An item read from a property list (the type is not looked at): the list
    // must be a component file record; its source gets no root. None otherwise.
    [[nodiscard]] static std::optional<PkgComponentFilePasteboardItem>
    fromPasteboardPropertyList(const ov::PlistValue& propertyList, const std::string& type);

private:
    PkgComponentFile m_file;
};

} // namespace cw
