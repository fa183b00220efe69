/*
 * Gives a token one keyed interface over two kinds of storage: "editingString" and "displayString"
 * are routed to the two text members, and other keys go to a map from which null values are
 * erased.
 */
#include "appkit/ovc_token.h"

#include <cstdio>

namespace ov {

OVCToken OVCToken::withProperties(const std::map<std::string, QVariant>& properties) {
    OVCToken token;
    for (const auto& [key, value] : properties)
        token.setValue(key, value);
    return token;
}

void OVCToken::setValue(const std::string& key, const QVariant& value) {
    if (key == "editingString") {
        // A null value empties the text, as a null QVariant converts to an empty string.
        m_editingString = value.toString();
    } else if (key == "displayString") {
        m_displayString = value.toString();
    } else if (value.isNull()) {
        m_storage.erase(key);
    } else {
        m_storage[key] = value;
    }
}

QVariant OVCToken::value(const std::string& key) const {
    if (key == "editingString")
        return m_editingString;
    if (key == "displayString")
        return m_displayString;
    const auto found = m_storage.find(key);
    return found == m_storage.end() ? QVariant() : found->second;
}

// The address is this object's own, so two equal tokens print different heads.
std::string OVCToken::description() const {
    char head[64];
    std::snprintf(head, sizeof head, "<OVCToken %p>: {", static_cast<const void*>(this));
    return head + m_editingString.toStdString() + " : " + m_displayString.toStdString() + "}";
}

} // namespace ov
