/*
 * Checks the conversion of RTF text, plain text and an RTFD folder with pictures into HTML. Most
 * tests search the result for a fragment, so changes elsewhere in the page do not break them,
 * while the plain-text test compares the whole body. The folder test writes its own document and
 * picture to a temporary folder, converts them and removes them at the end.
 */
#include "appkit/rich_text_html.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The body of the converted document, without the fixed head.
std::string body(const std::string& html) {
    // The 6 is the length of the opening tag: with that tag at 0 and the closing one at 8, two
    // characters are taken from position 6. Both tags must be present for the arithmetic to hold.
    const auto start = html.find("<body>");
    const auto end = html.rfind("</body>");
    return html.substr(start + 6, end - start - 6);
}

// The outer group stays open, so a user of this header adds the closing brace after its own text.
// The colour table starts with an empty entry, which makes \cf0 the automatic colour, \cf1 red and
// \cf2 the blue 0, 128, 255. Font 2 has charset 128, Shift-JIS, where two bytes can form one
// character.
const char* const kHeader =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Helvetica;})"
    R"({\f1\fmodern Courier New;}{\f2\fnil\fcharset128 Osaka;}})"
    R"({\colortbl;\red255\green0\blue0;\red0\green128\blue255;})";

} // namespace

TEST(RichTextHTML, ConvertsTheFormattingThatTheInstallerShows) {
    const struct {
        const char* rtf; // after the header
        const char* expected;
    } cases[] = {
        {R"(\f0\fs24 Hello)", "<p style=\"margin:0;white-space:pre-wrap\"><span "
                              "style=\"font-family:'Helvetica';font-size:12pt;\">Hello</span></p>"},
        {R"(\b Bold\b0  plain)", "font-weight:bold;\">Bold</span><span "
                                 "style=\"font-family:'Helvetica';font-size:12pt;\"> plain"},
        {R"(\i it\i0)", "font-style:italic;\">it</span>"},
        {R"(\ul under\ulnone)", "text-decoration:underline;\">under</span>"},
        {R"(\ul\strike both)", "text-decoration:underline line-through;\">both"},
        {R"({\b inner} outer)", "font-weight:bold;\">inner</span><span "
                                "style=\"font-family:'Helvetica';font-size:12pt;\"> outer"},
        {R"(\f1\fs31 mono)", "font-family:'Courier New';font-size:15.5pt;\">mono"},
        {R"(\cf1 red\cf2 blue\cf0 auto)",
         "color:#ff0000;\">red</span><span "
         "style=\"font-family:'Helvetica';font-size:12pt;color:#0080ff;\">blue</span><span "
         "style=\"font-family:'Helvetica';font-size:12pt;\">auto"},
        {R"(caf\'e9)", "caf\xC3\xA9"},
        {R"(\u8364?\u-3?)", "\xE2\x82\xAC\xEF\xBF\xBD"},
        {R"(\uc2\u233 xx!)", "\xC3\xA9!"},
        {R"(\u55357\'3f\u56832\'3f)", "\xF0\x9F\x98\x80"},
        {R"(\f2\'82\'a0)", "\xE3\x81\x82"},
        {R"(a < b & "c" > d)", "a &lt; b &amp; &quot;c&quot; &gt; d"},
        {R"(\{braces\} and \\)", "{braces} and \\"},
        {R"(one\par two)", "one</span></p><p style=\"margin:0;white-space:pre-wrap\"><span "
                           "style=\"font-family:'Helvetica';font-size:12pt;\">two"},
        {R"(one\par\par three)", "</p><p style=\"margin:0;white-space:pre-wrap\"><br></p>"},
        {R"(\qc centred\par\pard left)",
         "text-align:center\"><span "
         "style=\"font-family:'Helvetica';font-size:12pt;\">centred</span></p><p "
         "style=\"margin:0;white-space:pre-wrap\"><span"},
        {R"(a\line b\tab c)", "a<br>b\tc"},
        {R"({\*\unknown hidden}{\info{\title T}}shown)", ">shown</span>"},
        {R"(x\super 2\nosupersub)", "vertical-align:super;\">2"},
        {R"({\pict\pngblip\bin4 {}{}}after)",
         "<span style=\"font-family:'Helvetica';font-size:12pt;\">after</span>"},
    };
    for (const auto& c : cases) {
        const std::string html = body(ov::htmlFromRTF(std::string(kHeader) + c.rtf + "}"));
        EXPECT_NE(html.find(c.expected), std::string::npos) << c.rtf << "\n" << html;
    }
}

TEST(RichTextHTML, ReadsTheDocumentsCodePage) {
    // Mac Roman: 0x8e is é; without a code page 1252 is assumed.
    EXPECT_NE(ov::htmlFromRTF(R"({\rtf1\mac caf\'8e})").find("caf\xC3\xA9"), std::string::npos);
    // In code page 1251 the bytes C4 and E0 are the Cyrillic letters U+0414 and U+0430; in 1252
    // they would be Ä and à.
    EXPECT_NE(ov::htmlFromRTF(R"({\rtf1\ansi\ansicpg1251 \'c4\'e0})").find("\xD0\x94\xD0\xB0"),
              std::string::npos);
    // Byte 80 is the euro sign in 1252 but a control character in Latin-1, so this tells the two
    // apart.
    EXPECT_NE(ov::htmlFromRTF(R"({\rtf1 \'80})").find("\xE2\x82\xAC"), std::string::npos);
}

TEST(RichTextHTML, TextThatIsNotRTFStaysPlainAndEscaped) {
    // The empty line becomes a paragraph of its own, while the final newline adds no fourth one.
    EXPECT_EQ(body(ov::htmlFromRTF("line <1>\n\nline 2\n")),
              "<p style=\"margin:0;white-space:pre-wrap\">line &lt;1&gt;</p>"
              "<p style=\"margin:0;white-space:pre-wrap\"><br></p>"
              "<p style=\"margin:0;white-space:pre-wrap\">line 2</p>");
    // Cut off or unbalanced input still converts what is there.
    EXPECT_NE(ov::htmlFromRTF("{\\rtf1 {\\b half").find("half"), std::string::npos);
    EXPECT_NE(ov::htmlFromRTF("{\\rtf1 x}}}}\\").find("x"), std::string::npos);
    // Every cut of a document using each construct converts without reading past the text.
    const std::string sample = std::string(kHeader) +
                               R"(\uc1\u8364?\'e9\bin3 abc{\*\x y}{{\NeXTGraphic a.png \width20)"
                               R"(}\'ac}\f2\'82\'a0\cf1\b\i\ul x\par\u-10179?\u-8704?})";
    // The bound is inclusive, so the empty text and the whole sample are both tried. The sample
    // ends with the surrogate pair from above in signed form (65536 - 10179 = 55357), so some cuts
    // fall between its halves.
    for (std::size_t length = 0; length <= sample.size(); ++length) {
        EXPECT_NE(ov::htmlFromRTF(sample.substr(0, length), {"a.png"}).find("</body>"),
                  std::string::npos);
    }
}

TEST(RichTextHTML, RTFDPicturesBecomeImagesOfTheFolder) {
    // The process id keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("rich-text-" + std::to_string(::getpid())) / "Read Me.rtfd";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the converter reads it.
    std::ofstream(folder / "TXT.rtf")
        << "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\n\\f0\\fs24 Look:\\\n"
           "{{\\NeXTGraphic Pasted Graphic.png \\width1280 \\height640 "
           "\\appleattachmentpadding0\n}\\'ac}"
           "{{\\NeXTGraphic ../../etc/passwd \\width20\n}\\'ac}{{\\NeXTGraphic "
           "missing.png\n}\\'ac} done}";
    std::ofstream(folder / "Pasted Graphic.png") << "png";

    const auto html = ov::htmlFromRTFD(folder);
    ASSERT_TRUE(html.has_value());
    // The width is given in twentieths of a point: 1280 / 20 = 64. The space in the file name has
    // to be percent-encoded in the address.
    EXPECT_NE(html->find("<img src=\"Pasted%20Graphic.png\" width=\"64\" alt=\"\">"),
              std::string::npos)
        << *html;
    EXPECT_EQ(html->find("passwd"), std::string::npos);
    EXPECT_EQ(html->find("missing.png"), std::string::npos);
    EXPECT_EQ(html->find("\xC2\xAC"), std::string::npos) << "attachment marks must not show";
    EXPECT_NE(html->find(" done"), std::string::npos);

    EXPECT_FALSE(ov::htmlFromRTFD(folder.parent_path() / "absent.rtfd").has_value());
    std::filesystem::remove_all(folder.parent_path());
}
