// Rich text (RTF) and rich text with attachments (RTFD, a folder holding "TXT.rtf" and its
// pictures) as HTML, for showing such documents in a text browser or web view; Qt reads no RTF.
//
// What is kept: paragraphs and line breaks, alignment, bold, italic, underline, strike-through,
// super- and subscript, fonts (family and size from the font table) and text colours (the colour
// table), Unicode escapes with their fallbacks, and text in the document's or the font's code page.
// Everything else (style sheets, lists, tables, headers, embedded binary pictures) is dropped;
// its text, where it has any, stays. Pictures of an RTFD become <img> elements whose source is the
// attachment's file name (percent-encoded), so the HTML is shown with the RTFD folder as its base.
//
// Pure functions; any thread. Nothing throws: text that is not RTF comes out as escaped plain text,
// and an RTFD folder without a readable "TXT.rtf" gives nullopt.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ov {

// `attachments` are the file names present beside the RTF (an RTFD's pictures); a picture the
// text names but that is not among them is left out, as is any name with a path in it.
[[nodiscard]] std::string htmlFromRTF(std::string_view rtf,
                                      const std::set<std::string>& attachments = {});

// Plain text (UTF-8) as the same kind of HTML: one paragraph a line, spaces and tabs kept.
[[nodiscard]] std::string htmlFromPlainText(std::string_view text);

// Reads `folder`/TXT.rtf and the names of the files beside it.
[[nodiscard]] std::optional<std::string> htmlFromRTFD(const std::filesystem::path& folder);

} // namespace ov
