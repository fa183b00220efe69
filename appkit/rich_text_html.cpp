/*
 * Turns RTF into one HTML string in a single pass over the bytes. Converter reads braces, control
 * words and text, while a stack of GroupState holds the formatting and the destination in force;
 * the destination decides whether text goes to the page, the font table, a picture's name or
 * nowhere. Page bytes wait in m_bytes until the format, code page or structure changes, because a
 * character may span several bytes; they are then decoded, escaped and wrapped in spans and
 * paragraphs. Input without the RTF signature takes the plain-text path, and an RTFD folder adds
 * the file names that pictures may refer to.
 */
#include "appkit/rich_text_html.h"

#include "foundation/file_contents.h"
#include "foundation/markup_text.h"
#include "foundation/unicode_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace ov {

namespace {

// Formatting of a run of text. Neighbouring runs that compare equal share one span, and the
// defaulted comparison takes in new members by itself.
struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = 0; // 1 superscript, -1 subscript
    // -1 stands for the document's default font, looked up through m_defaultFont at the time of
    // use.
    int font = -1;
    // Font size in half points, so 24 is 12 pt.
    int halfPoints = 24;
    int color = 0; // index into the colour table; 0 is the automatic colour

    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

enum class Destination { Text, FontTable, ColorTable, Picture, Skip };

// What a brace group inherits: '{' pushes a copy of the parent's state and '}' pops it, so a
// change made inside a group ends with the group. The code page, default font and tables live in
// Converter instead, because they hold for the whole document.
struct GroupState {
    CharFormat format;
    Destination destination = Destination::Text;
    int unicodeSkip = 1; // \ucN: characters that stand in for each \uN
    std::string align;   // "", "center", "right", "justify"
    // Not inherited, unlike the other members: it marks the one group whose closing brace writes
    // the picture.
    bool attachment = false;
};

struct Font {
    std::string name;
    int codePage = 0; // 0: the document's
};

struct Color {
    int red = 0, green = 0, blue = 0;
    bool automatic = true;
};

// Maps an RTF \fcharset number to a Windows or Mac code page, for example 204 to 1251. A charset
// outside the table gives 0, which codePageOfFont reads as "use the document's page".
int codePageOfCharset(int charset) {
    static const std::map<int, int> pages = {
        {77, 10000}, {128, 932},  {129, 949},  {134, 936},  {136, 950},
        {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
        {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437},
    };
    auto found = pages.find(charset);
    return found == pages.end() ? 0 : found->second;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes: a space gives %20,
// and C3 A9 gives %C3%A9. The loop variable is unsigned because isalnum and the shift below need a
// value of 0 to 255.
std::string percentEncoded(std::string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Holds a view of the RTF and a reference to the attachment names, so both must outlive it. The
// reading position and output are not reset, so an object serves for one call of run().
class Converter {
public:
    Converter(std::string_view rtf, const std::set<std::string>& attachments)
        : m_in(rtf), m_attachments(attachments) {}

    std::string run() {
        // The bottom state stands for the text outside any group. endGroup never pops it, so
        // state() stays valid even when the input has too many closing braces.
        m_stack.emplace_back();
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (c == '{') {
                flushBytes();
                m_skip = 0;
                m_stack.push_back(m_stack.back());
                // Without this a group nested inside the picture's group would write the picture
                // as well when it closes.
                m_stack.back().attachment = false;
            } else if (c == '}') {
                endGroup();
            } else if (c == '\\') {
                control();
            } else if (c != '\r' && c != '\n') {
                textByte(static_cast<unsigned char>(c));
            }
        }
        // Bytes still waiting must reach the paragraph before it is closed. The closing is not
        // explicit, so a document that ends with \par gains no blank paragraph.
        flushBytes();
        endParagraph(false);
        return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + m_body +
               "</body></html>";
    }

private:
    GroupState& state() { return m_stack.back(); }

    void endGroup() {
        flushBytes();
        m_skip = 0;
        if (m_stack.size() <= 1) {
            return;
        }
        // Copied before the pop, which destroys the original; the checks below still need its
        // destination and attachment flag.
        GroupState closing = m_stack.back();
        m_stack.pop_back();
        // A font entry normally ends with ';'. This saves one whose group closes without it; after
        // a ';' the pending name is empty and nothing is stored twice.
        if (closing.destination == Destination::FontTable && !m_pendingFont.name.empty()) {
            commitFont();
        }
        if (closing.attachment) {
            emitAttachment();
        }
    }

    // Reads what follows a backslash, with m_pos just after it. A letter begins a control word
    // with an optional signed number: "\fs24 x" gives the word "fs", the parameter 24 and leaves
    // "x" as text. Any other character is a symbol of its own. A backslash at the very end is
    // ignored.
    void control() {
        if (m_pos >= m_in.size()) {
            return;
        }
        const char c = m_in[m_pos];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            std::string word;
            while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])) &&
                   word.size() < 32) {
                word += m_in[m_pos++];
            }
            bool hasParameter = false;
            long parameter = 0;
            bool negative = false;
            if (m_pos < m_in.size() && m_in[m_pos] == '-') {
                negative = true;
                ++m_pos;
            }
            int digits = 0;
            while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[m_pos]))) {
                // Digits after the tenth are consumed but not counted, which bounds the value; the
                // clamp below then makes it fit an int.
                if (digits++ < 10) {
                    parameter = parameter * 10 + (m_in[m_pos] - '0');
                }
                ++m_pos;
                hasParameter = true;
            }
            if (negative) {
                parameter = -parameter;
            }
            // One space after a control word is its delimiter and not text; a second space would
            // be shown.
            if (m_pos < m_in.size() && m_in[m_pos] == ' ') {
                ++m_pos;
            }
            controlWord(word, hasParameter,
                        static_cast<int>(std::clamp<long>(parameter, -100000000, 100000000)));
            return;
        }
        ++m_pos;
        switch (c) {
        // Two hex digits give one byte in the current code page, so \'e9 is 0xE9. If they do not
        // parse, both characters are dropped. The byte is passed as escaped, so that an escaped
        // semicolon does not end a font name.
        case '\'': {
            if (m_pos + 2 <= m_in.size()) {
                const std::string hex(m_in.substr(m_pos, 2));
                m_pos += 2;
                char* end = nullptr;
                const long byte = std::strtol(hex.c_str(), &end, 16);
                if (end == hex.c_str() + 2) {
                    textByte(static_cast<unsigned char>(byte), true);
                }
            }
            break;
        }
        case '\\':
        case '{':
        case '}':
            textByte(static_cast<unsigned char>(c));
            break;
        // Marks a destination that readers may ignore, so its text is dropped. The word that
        // follows can still select a handled destination, because controlWord tests for those
        // before it looks at the current one.
        case '*':
            state().destination = Destination::Skip;
            break;
        case '~':
            unicode(0xA0);
            break;
        case '_':
            unicode(0x2011);
            break;
        // A backslash before a line break means \par. Going through controlWord applies the same
        // skip count and destination checks as the written word.
        case '\n':
        case '\r':
            controlWord("par", false, 0);
            break;
        default:
            break; // \- (optional hyphen) and unknown symbols show nothing
        }
    }

    void controlWord(const std::string& word, bool hasParameter, int parameter) {
        GroupState& s = state();
        if (word == "bin") {
            // Binary data of a picture or object: never text.
            flushBytes();
            // The parameter is the number of raw bytes that follow. They are jumped over because
            // braces or backslashes among them would upset the group stack; a negative count moves
            // nothing, and a too large one stops at the end.
            m_pos = std::min(m_in.size(), m_pos + static_cast<std::size_t>(std::max(parameter, 0)));
            return;
        }
        if (word == "u" && hasParameter) {
            if (s.destination == Destination::Text || s.destination == Destination::FontTable) {
                // RTF writes the UTF-16 unit as a signed 16-bit number, so values above 32767
                // arrive negative: -10179 becomes 55357, which is 0xD83D.
                unicode(static_cast<std::uint16_t>(parameter < 0 ? parameter + 65536 : parameter));
            }
            m_skip = s.unicodeSkip;
            return;
        }
        // A whole control word counts as one replacement character, just as a byte does in
        // textByte.
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        static const std::set<std::string> skipped = {"stylesheet",
                                                      "info",
                                                      "header",
                                                      "footer",
                                                      "headerl",
                                                      "headerr",
                                                      "headerf",
                                                      "footerl",
                                                      "footerr",
                                                      "footerf",
                                                      "footnote",
                                                      "listtable",
                                                      "listoverridetable",
                                                      "rsidtbl",
                                                      "generator",
                                                      "xmlnstbl",
                                                      "themedata",
                                                      "colorschememapping",
                                                      "latentstyles",
                                                      "datastore",
                                                      "object",
                                                      "fldinst",
                                                      "pntext",
                                                      "pntxta",
                                                      "pntxtb",
                                                      "filetbl",
                                                      "revtbl"};
        // The destination is set on the current group and copied into groups nested in it, so
        // their text vanishes too, until the closing brace brings back the parent's.
        if (skipped.count(word)) {
            flushBytes();
            s.destination = Destination::Skip;
            return;
        }
        if (word == "fonttbl") {
            s.destination = Destination::FontTable;
            return;
        }
        if (word == "colortbl") {
            s.destination = Destination::ColorTable;
            // Starts the first entry afresh as automatic. The usual leading ';' then stores that
            // as index 0.
            m_pendingColor = Color{};
            return;
        }
        if (word == "pict") {
            s.destination = Destination::Skip;
            return;
        }
        if (word == "NeXTGraphic") {
            flushBytes();
            // From here the group's text is the picture's file name rather than page text. It is
            // collected until the group closes, when endGroup calls emitAttachment.
            s.destination = Destination::Picture;
            s.attachment = true;
            m_attachmentName.clear();
            m_attachmentWidth = 0;
            return;
        }
        if (word == "ansicpg" && hasParameter) {
            // Bytes already waiting keep the page recorded with them, so a change here affects
            // later text only. In the usual "\ansi\ansicpg1251" the later word wins over the 1252
            // set by the first.
            m_codePage = parameter;
            return;
        }
        if (word == "ansi")
            m_codePage = 1252;
        else if (word == "mac")
            m_codePage = 10000;
        else if (word == "pc")
            m_codePage = 437;
        else if (word == "pca")
            m_codePage = 850;
        if (word == "deff" && hasParameter) {
            m_defaultFont = parameter;
            return;
        }
        if (s.destination == Destination::FontTable) {
            if (word == "f" && hasParameter) {
                // Entries may follow one another without groups. The earlier one is stored before
                // its number is overwritten, or its name would land under the new number.
                if (!m_pendingFont.name.empty()) {
                    commitFont();
                }
                m_pendingFontNumber = parameter;
            } else if (word == "fcharset" && hasParameter) {
                m_pendingFont.codePage = codePageOfCharset(parameter);
            } else if (word == "cpg" && hasParameter) {
                m_pendingFont.codePage = parameter;
            }
            return;
        }
        if (s.destination == Destination::ColorTable) {
            // Any one component turns the entry into a real colour; components not given stay 0.
            if (word == "red")
                m_pendingColor.red = parameter, m_pendingColor.automatic = false;
            if (word == "green")
                m_pendingColor.green = parameter, m_pendingColor.automatic = false;
            if (word == "blue")
                m_pendingColor.blue = parameter, m_pendingColor.automatic = false;
            return;
        }
        if (s.destination == Destination::Picture) {
            if (word == "width" && hasParameter) {
                m_attachmentWidth = parameter;
            }
            return;
        }
        if (s.destination != Destination::Text) {
            return;
        }
        // Text read so far must be in the paragraph before \par, \line or a picture follows it.
        flushBytes();
        CharFormat& f = s.format;
        // A switch without a number or with a number other than 0 turns on: \b and \b1 start bold,
        // \b0 ends it.
        const bool on = !hasParameter || parameter != 0;
        // Table rows, page breaks and section ends come out as plain paragraph ends; cells within
        // a row are separated by tabs below.
        if (word == "par" || word == "row" || word == "page" || word == "sect") {
            endParagraph(true);
        } else if (word == "line") {
            appendRaw("<br>");
        } else if (word == "tab" || word == "cell") {
            unicode('\t');
        } else if (word == "pard") {
            // Resets the paragraph's alignment only. Bold, font and the like stay until \plain or
            // the end of the group.
            s.align.clear();
        } else if (word == "ql") {
            s.align.clear();
        } else if (word == "qc") {
            s.align = "center";
        } else if (word == "qr") {
            s.align = "right";
        } else if (word == "qj") {
            s.align = "justify";
        } else if (word == "plain") {
            f = CharFormat{};
        } else if (word == "b") {
            f.bold = on;
        } else if (word == "i") {
            f.italic = on;
        } else if (word == "ulnone") {
            // Must stand before the prefix test, which would match "ulnone" as well and turn
            // underlining on.
            f.underline = false;
        } else if (word.rfind("ul", 0) == 0 && word.find("ulc") != 0) {
            f.underline = on;
        } else if (word == "strike" || word == "striked") {
            f.strike = on;
        } else if (word == "super") {
            f.vertical = 1;
        } else if (word == "sub") {
            f.vertical = -1;
        } else if (word == "nosupersub") {
            f.vertical = 0;
        } else if (word == "f" && hasParameter) {
            f.font = parameter;
        } else if (word == "fs" && hasParameter && parameter > 0) {
            f.halfPoints = parameter;
        } else if (word == "cf" && hasParameter) {
            f.color = parameter;
        } else if (word == "uc" && hasParameter) {
            s.unicodeSkip = std::max(parameter, 0);
        } else {
            static const std::map<std::string, std::uint32_t> symbols = {
                {"emdash", 0x2014},    {"endash", 0x2013},  {"bullet", 0x2022},
                {"lquote", 0x2018},    {"rquote", 0x2019},  {"ldblquote", 0x201C},
                {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
                {"zwj", 0x200D},       {"zwnj", 0x200C}};
            auto symbol = symbols.find(word);
            if (symbol != symbols.end()) {
                unicode(symbol->second);
            }
        }
    }

    // A byte of text: an ASCII character of the source, or a byte given as \'hh in a code page.
    void textByte(unsigned char byte, bool escaped = false) {
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        GroupState& s = state();
        switch (s.destination) {
        case Destination::Text: {
            const int page = codePageOfFont(s.format.font);
            // Bytes are gathered while format and page stay the same, so a double-byte character
            // is decoded whole: \'82\'a0 in page 932 is one character, and converting each byte
            // alone would lose it.
            if (!m_bytes.empty() && (m_bytesFormat != s.format || m_bytesPage != page)) {
                flushBytes();
            }
            m_bytesFormat = s.format;
            m_bytesPage = page;
            m_bytes += static_cast<char>(byte);
            break;
        }
        case Destination::FontTable:
            if (byte == ';' && !escaped) {
                commitFont();
            } else {
                m_pendingFont.name += static_cast<char>(byte);
            }
            break;
        case Destination::ColorTable:
            // The semicolon closes an entry, also an empty one, so that positions in m_colors
            // match the numbers used by \cf.
            if (byte == ';') {
                m_colors.push_back(m_pendingColor);
                m_pendingColor = Color{};
            }
            break;
        case Destination::Picture:
            m_attachmentName += static_cast<char>(byte);
            break;
        case Destination::Skip:
            break;
        }
    }

    void unicode(std::uint32_t code) {
        GroupState& s = state();
        if (s.destination == Destination::FontTable) {
            appendUtf8(m_pendingFont.name, code);
            return;
        }
        if (s.destination != Destination::Text) {
            return;
        }
        // Waiting bytes come earlier in the document, so they go out first to keep the order.
        flushBytes();
        if (code >= 0xD800 && code < 0xDC00) {
            m_highSurrogate = code;
            return;
        }
        if (code >= 0xDC00 && code < 0xE000) {
            if (m_highSurrogate == 0) {
                return;
            }
            code = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (code - 0xDC00);
        }
        m_highSurrogate = 0;
        std::string text;
        appendUtf8(text, code);
        emitText(text, s.format);
    }

    // Decodes with the format and page stored beside the bytes, not the current ones, so it may be
    // called after the state has changed. With nothing waiting it does nothing, and callers need
    // not check.
    void flushBytes() {
        if (m_bytes.empty()) {
            return;
        }
        const std::string text = utf8FromCodePage(m_bytes, m_bytesPage);
        m_bytes.clear();
        emitText(text, m_bytesFormat);
    }

    // The font's own page wins. An unknown font, or one whose page is 0, falls back to the
    // document's page.
    int codePageOfFont(int font) const {
        auto found = m_fonts.find(font < 0 ? m_defaultFont : font);
        if (found != m_fonts.end() && found->second.codePage != 0) {
            return found->second.codePage;
        }
        return m_codePage;
    }

    void commitFont() {
        std::string name = m_pendingFont.name;
        // For a name made only of spaces the search returns npos; this erases everything, and the
        // next line's npos + 1 wraps to 0, which is harmless.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        m_pendingFont.name = utf8FromCodePage(name, m_codePage);
        m_fonts[m_pendingFontNumber] = m_pendingFont;
        m_pendingFont = Font{};
    }

    void emitText(std::string_view text, const CharFormat& format) {
        // Applies to the first text after a picture, whether or not it begins with a mark, so the
        // same character further on is kept.
        if (m_dropAttachmentMark) {
            m_dropAttachmentMark = false;
            // The character that marks an attachment's place: U+00AC, or U+FFFC.
            for (std::string_view mark :
                 {std::string_view("\xC2\xAC"), std::string_view("\xEF\xBF\xBC")}) {
                if (text.substr(0, mark.size()) == mark) {
                    text.remove_prefix(mark.size());
                    break;
                }
            }
        }
        if (text.empty()) {
            return;
        }
        // Text in an unchanged format continues the open span; a new one is opened only when the
        // format differs or none is open.
        if (!m_spanOpen || !(m_spanFormat == format)) {
            closeSpan();
            m_paragraph += "<span style=\"" + styleOf(format) + "\">";
            m_spanOpen = true;
            m_spanFormat = format;
        }
        m_paragraph += ov::escapedMarkupText(text);
        m_paragraphHasContent = true;
    }

    // Takes finished HTML and adds it unescaped, so document text must go through emitText
    // instead.
    void appendRaw(std::string_view html) {
        m_paragraph += html;
        m_paragraphHasContent = true;
    }

    void closeSpan() {
        if (m_spanOpen) {
            m_paragraph += "</span>";
            m_spanOpen = false;
        }
    }

    // Closes the span first, so that no span crosses a paragraph border. An explicit end writes
    // even an empty paragraph, with a line break inside to give it height; the end of the document
    // writes one only if there is content.
    void endParagraph(bool explicitEnd) {
        closeSpan();
        if (!explicitEnd && !m_paragraphHasContent) {
            return;
        }
        m_body += "<p style=\"margin:0;white-space:pre-wrap";
        if (!state().align.empty()) {
            m_body += ";text-align:" + state().align;
        }
        m_body += "\">";
        m_body += m_paragraphHasContent ? m_paragraph : std::string("<br>");
        m_body += "</p>";
        m_paragraph.clear();
        m_paragraphHasContent = false;
    }

    void emitAttachment() {
        std::string name = m_attachmentName;
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        // Set before the name is checked, so that a picture which is left out does not leave its
        // mark in the text.
        m_dropAttachmentMark = true;
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
            !m_attachments.count(name)) {
            return;
        }
        closeSpan();
        std::string img = "<img src=\"" + percentEncoded(name) + "\"";
        if (m_attachmentWidth > 0) {
            // The width is in twentieths of a point: 6400 gives 320.
            img += " width=\"" + std::to_string(m_attachmentWidth / 20) + "\"";
        }
        img += " alt=\"\">";
        appendRaw(img);
    }

    std::string styleOf(const CharFormat& f) const {
        std::string style;
        auto font = m_fonts.find(f.font < 0 ? m_defaultFont : f.font);
        if (font != m_fonts.end() && !font->second.name.empty()) {
            std::string family;
            family += ov::escapedMarkupText(font->second.name);
            // The family stands between single quotes in the style, where a remaining apostrophe
            // would end it early.
            std::replace(family.begin(), family.end(), '\'', ' ');
            style += "font-family:'" + family + "';";
        }
        // The odd half is added as text: 25 gives "12.5pt", 24 gives "12pt".
        style += "font-size:" + std::to_string(f.halfPoints / 2) + (f.halfPoints % 2 ? ".5" : "") +
                 "pt;";
        // Index 0, an index beyond the table and an automatic entry write no colour, so the
        // viewer's default applies.
        if (f.color > 0 && f.color < static_cast<int>(m_colors.size()) &&
            !m_colors[f.color].automatic) {
            const Color& c = m_colors[f.color];
            char hex[8];
            // Clamping keeps each part at two digits, so '#', six digits and the terminator
            // exactly fill the eight bytes. 255, 128, 0 gives #ff8000.
            std::snprintf(hex, sizeof hex, "#%02x%02x%02x", std::clamp(c.red, 0, 255),
                          std::clamp(c.green, 0, 255), std::clamp(c.blue, 0, 255));
            style += std::string("color:") + hex + ";";
        }
        if (f.bold)
            style += "font-weight:bold;";
        if (f.italic)
            style += "font-style:italic;";
        // Both lines go into one declaration, because a second text-decoration would replace the
        // first.
        if (f.underline || f.strike) {
            style += std::string("text-decoration:") + (f.underline ? "underline" : "") +
                     (f.underline && f.strike ? " " : "") + (f.strike ? "line-through" : "") + ";";
        }
        if (f.vertical != 0)
            style += f.vertical > 0 ? "vertical-align:super;" : "vertical-align:sub;";
        return style;
    }

    std::string_view m_in;
    const std::set<std::string>& m_attachments;
    std::size_t m_pos = 0;
    std::vector<GroupState> m_stack;
    int m_skip = 0;
    int m_codePage = 1252;
    int m_defaultFont = 0;
    std::map<int, Font> m_fonts;
    Font m_pendingFont;
    int m_pendingFontNumber = 0;
    std::vector<Color> m_colors;
    Color m_pendingColor;
    std::string m_bytes;
    CharFormat m_bytesFormat;
    int m_bytesPage = 1252;
    // First half of a surrogate pair waiting for its second; 0 when there is none.
    std::uint32_t m_highSurrogate = 0;
    std::string m_attachmentName;
    int m_attachmentWidth = 0;
    bool m_dropAttachmentMark = false;
    std::string m_body;
    std::string m_paragraph;
    // Also true for a paragraph holding only a line break or a picture.
    bool m_paragraphHasContent = false;
    bool m_spanOpen = false;
    CharFormat m_spanFormat;
};

} // namespace

std::string htmlFromPlainText(std::string_view text) {
    std::string body;
    std::istringstream lines{std::string(text)};
    std::string line;
    // "a\n\nb" gives three paragraphs, the middle one empty; a final line break adds none.
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        body += "<p style=\"margin:0;white-space:pre-wrap\">";
        if (line.empty()) {
            body += "<br>";
        } else {
            body += ov::escapedMarkupText(line);
        }
        body += "</p>";
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body +
           "</body></html>";
}

std::string htmlFromRTF(std::string_view rtf, const std::set<std::string>& attachments) {
    // For blank input the search returns npos, with which substr would throw; the minimum turns
    // that into an empty view.
    std::string_view start = rtf.substr(std::min(rtf.find_first_not_of(" \t\r\n"), rtf.size()));
    if (start.substr(0, 5) != "{\\rtf") {
        return htmlFromPlainText(rtf);
    }
    return Converter(rtf, attachments).run();
}

std::optional<std::string> htmlFromRTFD(const std::filesystem::path& folder) {
    std::string rtf;
    try {
        rtf = ov::readFileContents(folder / "TXT.rtf", ov::kContentFileSizeLimit);
    } catch (const ov::OVError&) {
        return std::nullopt;
    }
    std::set<std::string> attachments;
    std::error_code error;
    // If the folder cannot be opened for listing, the error code leaves the loop empty: the text
    // is still converted, without pictures.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().filename() != "TXT.rtf") {
            attachments.insert(entry.path().filename().string());
        }
    }
    return htmlFromRTF(rtf, attachments);
}

} // namespace ov
