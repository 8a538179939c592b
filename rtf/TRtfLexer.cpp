/*
 * Splits RTF bytes into tokens, one per call of Next, moving a single position forward through the
 * input. Next handles braces, line ends and plain text itself and hands everything after a
 * backslash to ReadControl. Groups are only reported, not matched, so nesting is left to the
 * caller. Once the input is used up, every further call returns End.
 */
#include "rtf/TRtfLexer.h"

#include <algorithm>
#include <limits>

namespace {

bool IsLetter(unsigned char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool IsDigit(unsigned char C) { return C >= '0' && C <= '9'; }

int HexValue(unsigned char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    // Tells the caller "not a hex digit", which 0 could not, being a valid value.
    return -1;
}

} // namespace

TRtfToken TRtfLexer::Next()
{
    TRtfToken Token;
    while (fPos < fIn.size()) {
        const unsigned char C = static_cast<unsigned char>(fIn[fPos]);
        switch (C) {
        case '{':
            ++fPos;
            Token.Kind = TRtfTokenKind::GroupOpen;
            return Token;
        case '}':
            ++fPos;
            Token.Kind = TRtfTokenKind::GroupClose;
            return Token;
        case '\r':
        case '\n': ++fPos; continue;
        case '\\': {
            Token = ReadControl();
            // End from ReadControl only means that nothing usable was found; passed on, it would
            // make the caller stop in the middle of the input.
            if (Token.Kind != TRtfTokenKind::End)
                return Token;
            continue; // a malformed \' escape yields nothing: go on with what follows
        }
        default: {
            // The byte at Start is none of the stop characters, so a Text token holds at least one
            // byte and the lexer moves on.
            const size_t Start = fPos;
            while (fPos < fIn.size()) {
                const char D = fIn[fPos];
                if (D == '\\' || D == '{' || D == '}' || D == '\r' || D == '\n')
                    break;
                ++fPos;
            }
            Token.Kind = TRtfTokenKind::Text;
            Token.Name = fIn.substr(Start, fPos - Start);
            return Token;
        }
        }
    }
    return Token;
}

// Reads what follows a backslash. Returns an End token when nothing usable was found
// (backslash at the end of the input, or a broken \' escape).
TRtfToken TRtfLexer::ReadControl()
{
    TRtfToken Token;
    ++fPos; // the backslash
    if (fPos >= fIn.size())
        return Token;
    const unsigned char C = static_cast<unsigned char>(fIn[fPos]);

    if (!IsLetter(C)) {
        ++fPos;
        if (C == '\'') {
            // A byte that is no hex digit is left unread: in \'4} the 4 is consumed, but the brace
            // still closes its group.
            const int High = fPos < fIn.size() ? HexValue(static_cast<unsigned char>(fIn[fPos])) : -1;
            if (High < 0)
                return Token;
            ++fPos;
            const int Low = fPos < fIn.size() ? HexValue(static_cast<unsigned char>(fIn[fPos])) : -1;
            if (Low < 0)
                return Token;
            ++fPos;
            Token.Kind = TRtfTokenKind::HexByte;
            Token.Byte = static_cast<unsigned char>(High * 16 + Low);
            return Token;
        }
        if (C == '\r' || C == '\n') {
            // A backslash before a line end is a paragraph mark.
            Token.Kind = TRtfTokenKind::Word;
            // For a backslash before CR LF, only the CR is taken here; Next drops the LF, so the
            // pair gives one par.
            Token.Name = "par";
            return Token;
        }
        Token.Kind = TRtfTokenKind::Symbol;
        Token.Byte = C;
        return Token;
    }

    const size_t Start = fPos;
    while (fPos < fIn.size() && IsLetter(static_cast<unsigned char>(fIn[fPos])))
        ++fPos;
    Token.Kind = TRtfTokenKind::Word;
    // Only the name is cut; fPos is already past the whole word, so its tail does not turn up as
    // text.
    Token.Name = fIn.substr(Start, std::min(fPos - Start, MaxWordLength));

    bool Negative = false;
    // A minus counts only with a digit behind it: \b-x is the word b followed by the text "-x".
    if (fPos + 1 < fIn.size() && fIn[fPos] == '-' && IsDigit(static_cast<unsigned char>(fIn[fPos + 1]))) {
        Negative = true;
        ++fPos;
    }
    if (fPos < fIn.size() && IsDigit(static_cast<unsigned char>(fIn[fPos]))) {
        int64_t Value = 0;
        int Digits = 0;
        while (fPos < fIn.size() && IsDigit(static_cast<unsigned char>(fIn[fPos]))) {
            // Ten digits reach at most 9999999999, which fits 64 bits; the clamp below then makes
            // it 2147483647.
            if (Digits < MaxParamDigits)
                Value = Value * 10 + (fIn[fPos] - '0');
            ++Digits;
            ++fPos;
        }
        if (Negative)
            Value = -Value;
        constexpr int64_t Lo = std::numeric_limits<int32_t>::min();
        constexpr int64_t Hi = std::numeric_limits<int32_t>::max();
        Token.HasParam = true;
        Token.Param = static_cast<int32_t>(Value < Lo ? Lo : (Value > Hi ? Hi : Value));
    }
    if (fPos < fIn.size() && fIn[fPos] == ' ')
        ++fPos; // the delimiter belongs to the control word

    if (Token.Name == "bin") {
        // The data starts right after the one delimiter space and is taken by count, so braces and
        // backslashes in it are not lexed. A missing or negative count takes no bytes, and one
        // that is too large stops at the end of the input.
        const size_t Wanted = Token.HasParam && Token.Param > 0 ? static_cast<size_t>(Token.Param) : 0;
        const size_t Count = std::min(Wanted, fIn.size() - fPos);
        Token.Kind = TRtfTokenKind::Binary;
        Token.Name = fIn.substr(fPos, Count);
        fPos += Count;
    }
    return Token;
}
