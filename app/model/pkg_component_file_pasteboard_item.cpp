/*
 * Carries one payload item through a drag as a property list. Writing converts the item's JSON
 * record; reading checks the texts it needs, repairs a copy of the list, converts it to JSON and
 * lets the component file reader build the item. Failures of that reader end as no item.
 */
#include "app/model/pkg_component_file_pasteboard_item.h"

#include <nlohmann/json.hpp>

namespace cw {

const std::string& componentFilePasteboardType() {
    // A function-local static, so the returned reference stays valid for later callers.
    static const std::string kType = "cratewright.componentFile";
    return kType;
}

std::vector<std::string> PkgComponentFilePasteboardItem::writableTypes() const {
    return {componentFilePasteboardType()};
}

std::optional<ov::PlistValue>
PkgComponentFilePasteboardItem::pasteboardPropertyList(const std::string& type) const {
    if (type != componentFilePasteboardType()) {
        return std::nullopt;
    }
    return ov::fromJson(m_file.dictionaryRepresentation());
}

std::vector<std::string> PkgComponentFilePasteboardItem::readableTypes() {
    return {componentFilePasteboardType()};
}

PkgComponentFilePasteboardItem::ReadingOption
PkgComponentFilePasteboardItem::readingOptions(const std::string& type) {
    return type == componentFilePasteboardType() ? ReadingOption::asPropertyList
                                                 : ReadingOption::asData;
}

std::optional<PkgComponentFilePasteboardItem>
PkgComponentFilePasteboardItem::fromPasteboardPropertyList(const ov::PlistValue& propertyList,
                                                           const std::string& /*type*/) {
    if (!propertyList.isDictionary()) {
        return std::nullopt;
    }
    // Converting to JSON would turn dates into texts; a record needs real texts.
    for (const char* key : {"uid", "destination"}) {
        const ov::PlistValue* value = propertyList.find(key);
        // Both a missing key and a value of another type reject the list before the conversion.
        if (!value || !value->isString()) {
            return std::nullopt;
        }
    }
    // A copy is needed because the list is const and the loop below may erase entries from it.
    ov::PlistValue record = propertyList;
    if (ov::PlistValue* source = record.find("source"); source && source->isDictionary()) {
        for (const char* key : {"absoluteFilePath", "relativeFilePath"}) {
            if (const ov::PlistValue* path = source->find(key); path && !path->isString()) {
                // A path of the wrong type is dropped rather than rejected, so the source is read
                // as if that key were absent. The erase invalidates the found pointer, which is
                // not used again.
                source->asDictionary().erase(key);
            }
        }
    }
    // What comes off a pasteboard is outside input: any failure just makes no item.
    try {
        // The item gets no root, so a relative source resolves to no URL until a root is assigned,
        // as PkgComponent::updateRootURL does.
        return PkgComponentFilePasteboardItem(
            PkgComponentFile::fromDictionary(ov::toJson(record), std::nullopt));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace cw
