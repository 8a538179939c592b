#pragma once
// How our writers put text into RTF, without Qt: the document header, the escapes of
// \ { }, \uN with its code-page-1252 fallback byte, and the one table of code page 1252.
// Text comes as UTF-8 bytes or as UTF-16 units; the RTF written is 7-bit ASCII.
#include <cstdint>
#include <string>
#include <string_view>

namespace RtfEncoding {

// Every document we write begins exactly so. The statement window inserts the page size
// after the fourth backslash, which keeps this header valid.
inline constexpr std::string_view kDocumentHeader = "{\\rtf1\\ansi\\ansicpg1252\\deff0";
// A4 in twips, as inserted before saving; it ends with a backslash so that the control
// word after the insertion point keeps its own.
inline constexpr std::string_view kA4PageSize = "paperw11909\\paperh16834\\";

// Rtf with kA4PageSize after its fourth backslash (in front of it all when it has fewer).
std::string InsertPageSize(std::string_view Rtf);

// The code-page-1252 byte of a character, or 0 when the page has none.
unsigned char ToCp1252(char32_t C);
// The character of a code-page-1252 byte; U+FFFD for the five bytes the page leaves out.
char16_t FromCp1252(unsigned char Byte);

// \uN with N signed 16-bit, then the fallback that readers without Unicode show: \'hh,
// the code-page-1252 byte, or \'3f ('?') when there is none. Always a hex escape, never a
// literal byte, so that the fallback ends the \u word whatever character follows.
void AppendUnicodeUnit(std::string& Out, char16_t Unit);
// One character: a pair of \u units beyond the 16-bit range.
void AppendUnicode(std::string& Out, char32_t Code);

// True for the characters that RTF escapes with a backslash: \ { }.
constexpr bool NeedsBackslash(char32_t C) { return C == '\\' || C == '{' || C == '}'; }

// The character at Pos of the UTF-8 text S, Pos moved past it. A malformed or cut sequence,
// an overlong form or a surrogate gives U+FFFD and consumes one byte. Pos < S.size().
char32_t NextUtf8(std::string_view S, size_t& Pos);

// UTF-8 text as RTF text: printable ASCII raw with \ { } escaped, tab as \tab, U+2028 as
// \line, U+00A0 as \~, other control characters (line breaks of a note) as a space, and
// everything else through AppendUnicode.
std::string EscapeUtf8(std::string_view Utf8);

} // namespace RtfEncoding
