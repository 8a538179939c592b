#pragma once
// Byte lexer for RTF text. It never recurses and never reads past the end of its input:
// every token is complete or the input ends. Views in the tokens point into the input,
// which must outlive them.
#include <cstdint>
#include <string_view>

enum class TRtfTokenKind {
    End,        // no more input
    GroupOpen,  // {
    GroupClose, // }
    Word,       // \name[param]: Name holds at most MaxWordLength letters
    Symbol,     // \ followed by one non-letter: Byte holds it
    Text,       // a run of plain bytes (raw CR and LF are dropped between runs)
    HexByte,    // \'hh: Byte holds the value
    Binary,     // \binN: Name holds the N raw bytes that followed (fewer when input ends)
};

struct TRtfToken {
    TRtfTokenKind Kind = TRtfTokenKind::End;
    std::string_view Name;
    bool HasParam = false;
    int32_t Param = 0;
    unsigned char Byte = 0;
};

class TRtfLexer final {
public:
    static constexpr size_t MaxWordLength = 32;
    // Digits beyond this many are read and ignored; the value saturates to 32 bits.
    static constexpr int MaxParamDigits = 10;

    explicit TRtfLexer(std::string_view Input) : fIn(Input) { }
    TRtfToken Next();
    // Bytes consumed so far.
    size_t Position() const { return fPos; }

private:
    TRtfToken ReadControl();
    std::string_view fIn;
    size_t fPos = 0;
};
