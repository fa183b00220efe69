// OVCToken: a general-purpose represented object for token fields: an editing text, a display
// text, drawing attributes, and any other value under a key of its own.
//
// A plain value; one thread at a time. Nothing fails.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <map>
#include <string>

namespace ov {

class OVCToken {
public:
    OVCToken() = default;
    OVCToken(QString editingString, QString displayString)
        : m_editingString(std::move(editingString)), m_displayString(std::move(displayString)) {}
    // Sets every key: "editingString" and "displayString" reach their properties, the rest the
    // storage.
    [[nodiscard]] static OVCToken withProperties(const std::map<std::string, QVariant>& properties);

    [[nodiscard]] const QString& editingString() const { return m_editingString; }
    void setEditingString(QString text) { m_editingString = std::move(text); }
    [[nodiscard]] const QString& displayString() const { return m_displayString; }
    void setDisplayString(QString text) { m_displayString = std::move(text); }

    // Any other key; a null value removes it; an unknown key reads as a null value.
    void setValue(const std::string& key, const QVariant& value);
    [[nodiscard]] QVariant value(const std::string& key) const;

    // "<OVCToken 0x…>: {editing : display}".
    [[nodiscard]] std::string description() const;

    friend bool operator==(const OVCToken&, const OVCToken&) = default;

private:
    QString m_editingString;
    QString m_displayString;
    std::map<std::string, QVariant> m_storage;
};

} // namespace ov

Q_DECLARE_METATYPE(ov::OVCToken)
