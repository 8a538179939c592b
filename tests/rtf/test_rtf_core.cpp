// The RTF core without Qt: the lexer's tokens, the text encoder with its code-page-1252
// table, and the page size inserted into the document header.
#include <gtest/gtest.h>

#include "rtf/TRtfEncoding.h"
#include "rtf/TRtfLexer.h"

namespace test_rtf_core {

namespace {

std::string Tokens(const std::string& In)
{
    TRtfLexer Lexer(In);
    std::string Out;
    for (int Guard = 0; Guard < 1000; ++Guard) {
        const TRtfToken T = Lexer.Next();
        switch (T.Kind) {
        case TRtfTokenKind::End: return Out;
        case TRtfTokenKind::GroupOpen: Out += "{ "; break;
        case TRtfTokenKind::GroupClose: Out += "} "; break;
        case TRtfTokenKind::Word:
            Out += "W:" + std::string(T.Name) + (T.HasParam ? "=" + std::to_string(T.Param) : "") + " ";
            break;
        case TRtfTokenKind::Symbol: Out += "S:" + std::string(1, char(T.Byte)) + " "; break;
        case TRtfTokenKind::Text: Out += "T:" + std::string(T.Name) + " "; break;
        case TRtfTokenKind::HexByte: Out += "H:" + std::to_string(T.Byte) + " "; break;
        case TRtfTokenKind::Binary: Out += "B:" + std::string(T.Name) + " "; break;
        }
    }
    return Out + "<no end>";
}

} // namespace

TEST(RtfLexer, Tokens)
{
    const struct {
        std::string In, Expected;
    } Cases[] = {
        {"{\\fs24 x}", "{ W:fs=24 T:x } "},
        {"\\li-360  a", "W:li=-360 T: a "},
        {"\\fs99999999999999 \\u-99999999999", "W:fs=2147483647 W:u=-2147483648 "},
        {"\\" + std::string(40, 'a') + "1 b", "W:" + std::string(32, 'a') + "=1 T:b "},
        {"a\\'e9\\'E9b", "T:a H:233 H:233 T:b "},
        {"\\'4", ""},
        {"\\'4x", "T:x "},
        {"ab\\", "T:ab "},
        {"\\b-x", "W:b T:-x "},
        {"x\r\ny\\\nz", "T:x T:y W:par T:z "},
        {"\\~\\{\\*", "S:~ S:{ S:* "},
        {"\\bin5 {}{}x}", "B:{}{}x } "},
        {"\\bin100 ab", "B:ab "},
        {"\\bin-3 ab", "B: T:ab "},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Tokens(C.In), C.Expected) << C.In;
}

TEST(RtfEncoding, EscapesTextForCodePage1252Readers)
{
    const struct {
        const char* Utf8;
        const char* Rtf;
    } Cases[] = {
        {"a{b}\\c", "a\\{b\\}\\\\c"},
        {"é", "\\u233\\'e9"},
        {"€ Œ", "\\u8364\\'80 \\u338\\'8c"},
        {"\xE2\x80\x93", "\\u8211\\'96"},                    // en dash
        {"\xE4\xB8\xAD", "\\u20013\\'3f"},                   // no cp1252 byte: '?' as a hex escape
        {"\xEF\xBF\xBD", "\\u-3\\'3f"},                      // above 32767: negative
        {"\xF0\x9F\x98\x80", "\\u-10179\\'3f\\u-8704\\'3f"}, // a surrogate pair
        {"x\xFFy", "x\\u-3\\'3fy"},                          // a stray byte reads as U+FFFD
        {"\xC3", "\\u-3\\'3f"},                              // cut sequence
        {"\xED\xA0\x80", "\\u-3\\'3f\\u-3\\'3f\\u-3\\'3f"},  // an encoded surrogate is no character
        {"\xC0\xAF", "\\u-3\\'3f\\u-3\\'3f"},                // overlong '/'
        {"a\tb\xC2\xA0"
         "c\nd\xE2\x80\xA8"
         "e",
         "a\\tab b\\~c d\\line e"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(RtfEncoding::EscapeUtf8(Case.Utf8), Case.Rtf) << Case.Utf8;

    // A lone UTF-16 surrogate, as a QString may hold, has no fallback byte either.
    std::string Out;
    RtfEncoding::AppendUnicodeUnit(Out, 0xDC00);
    EXPECT_EQ(Out, "\\u-9216\\'3f");
}

TEST(RtfEncoding, CodePage1252BothWays)
{
    int Undefined = 0;
    for (int B = 1; B < 256; ++B) {
        const char16_t C = RtfEncoding::FromCp1252(static_cast<unsigned char>(B));
        if (C == 0xFFFD) {
            ++Undefined;
            continue;
        }
        EXPECT_EQ(RtfEncoding::ToCp1252(C), B) << B;
    }
    EXPECT_EQ(Undefined, 5); // 0x81, 0x8d, 0x8f, 0x90, 0x9d
    EXPECT_EQ(RtfEncoding::FromCp1252(0x80), u'\u20AC');
    EXPECT_EQ(RtfEncoding::FromCp1252(0x9F), u'\u0178');
    for (const char32_t Missing :
         {char32_t(0), char32_t(0x80), char32_t(0x9D), char32_t(0x100), char32_t(0xFFFD), char32_t(0x1F600)})
        EXPECT_EQ(RtfEncoding::ToCp1252(Missing), 0) << static_cast<unsigned>(Missing);
}

TEST(RtfEncoding, PageSizeGoesAfterTheFourthBackslash)
{
    const std::string Header(RtfEncoding::kDocumentHeader);
    EXPECT_EQ(RtfEncoding::InsertPageSize(Header + "{\\fonttbl}x}"),
              "{\\rtf1\\ansi\\ansicpg1252\\paperw11909\\paperh16834\\deff0{\\fonttbl}x}");
    // Fewer than four backslashes: the page size goes in front, as before.
    EXPECT_EQ(RtfEncoding::InsertPageSize("{\\rtf1 x}"), "paperw11909\\paperh16834\\{\\rtf1 x}");
    EXPECT_EQ(RtfEncoding::InsertPageSize(""), "paperw11909\\paperh16834\\");
}

} // namespace test_rtf_core
