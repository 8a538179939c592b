#pragma once
// The shared string toolbox: fields, searching, cutting, conversions, the kind-aware
// comparison of values, similarity, INI line classification, the value validators and
// the type checks. Texts are byte strings; positions are 1-based and 0 means not found.
//
// Module-level state: the validators' compiled patterns (created on first use, kept until
// the process ends) and the four reference tables of CheckType (opened on first need,
// freed by FreeLookupTables and by the destructor). Everything runs on the GUI thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Type codes of CheckType.
enum TCheckType : int {
    ctNever = 0,
    ctEmpty,
    ctNotEmpty,
    ctAny,
    ctInteger,
    ctNotInteger,
    ctReal,
    ctNotReal,
    ctBoolean,
    ctText,
    ctIntegerPositiveOrZero,
    ctIntegerPositive,
    ctIntegerNegativeOrZero,
    ctIntegerOrEmpty,
    ctDigits,
    ctNotDigits,
    ctBadInteger,
    ctIntegerNegativeOrZeroOrEmpty,
    ctRealPositiveOrZero,
    ctRealPositiveOrZeroOrEmpty,
    ctRealPositive,
    ctRealTyping,
    ctRealTypingOrEmpty,
    ctRealAtLeastOne,
    ctRealNegativeOrZero,
    ctRealNegative,
    ctZeroOrEmpty,
    ctNotZero,
    ctNotRealPositive,
    ctNotRealAtLeastOne,
    ctPhoneOrEmpty,
    ctNotPhone,
    ctBadPhone,
    ctEmailOrEmpty,
    ctBadEmail,
    ctCountry,
    ctCountryOrEmpty,
    ctNotCountryNorEmpty,
    ctNotCountry,
    ctCountryFCFA,
    ctClientCode,
    ctNotClientCode,
    ctBadClientCode,
    ctClientCodeOrEmpty,
    ctDate,
    ctNotDate,
    ctCip,
    ctNotCip,
    ctCipNotPsychotrope,
    ctBadCip,
    ctNotCipOrPsychotrope,
    ctPsychotrope,
    ctStupefiant,
    ctStupefiantOrEmpty,
    ctBadCipOrPsychotrope,
    ctCipNotThree,
    ctInvoiceNumber,
    ctAnyInvoiceNumber,
    ctInvoiceNumberZero,
    ctInvoiceNumberSix,
    ctInvoiceNumberZeroOrSix,
    ctNotInvoiceNumber,
    ctBadInvoiceNumber,
    ctDENumber,
    ctBadDENumber,
    ctDENumberZero,
    ctAVNumber,
    ctBadAVNumber,
    ctUpperCaseLabel,
    ctNotUpperCaseLabel,
    ctBadUpperCaseLabel,
    ctUpperCaseName,
    ctNotUpperCaseName,
    ctNotUpperCaseNameOrEmpty,
    ctLettersDigitsCode,
    ctLettersDigitsCodeOrEmpty,
    ctNotLettersDigitsCode,
    ctBadLettersDigitsCode,
    ctCustom,
    ctPaymentTerms,
    ctLength13,
    ctProductLabel,
    ctAmount
};

// One character match found by Similarity.
struct TLink {
    int Pos1 = 0;
    int Pos2 = 0;
    int Conflicts = 0;
};

// A value classified once for sorting: comparing two keys with CompareKeys gives the sign
// that CompareValues gives for their texts, without running the validators again. Text
// views the caller's string, which must outlive the key.
struct TCompareKey {
    std::string_view Text;
    uint8_t Kinds = 0;     // TCompareKind bits
    uint8_t DocKinds = 0;  // one bit per document-number validator, in CompareValues order
    int32_t DocNumber = 0; // the digits after the two-letter prefix
    int64_t Integer = 0;   // valid when the kInteger bit is set
    double Real = 0.0;     // MyStrToFloat of the text, valid with kReal
    double Date = 0.0;     // MyStrToDate of the text as jj/mm/aaaa, valid with kDate

    enum TCompareKind : uint8_t {
        kInteger = 1,
        kReal = 2,
        kDate = 4
    };
};

class TStringManager final {
public:
    constexpr TStringManager() = default;
    ~TStringManager();
    TStringManager(const TStringManager&) = delete;
    TStringManager& operator=(const TStringManager&) = delete;

    // Fields
    int CountFields(const std::string& S, char Sep) const;
    std::string GetField(const std::string& S, int N, char Sep) const;
    // Reports an error and does nothing when List is null.
    void FieldsToStringList(const std::string& S, char Sep, std::vector<std::string>* List) const;

    // Searching
    int FindPos(const std::string& Sub, const std::string& S) const;
    int FindNthPos(const std::string& Sub, const std::string& S, int N) const;
    bool BeginsWith(const std::string& S, const std::string& Prefix) const;
    bool EndsWith(const std::string& S, const std::string& Suffix) const;
    std::string ReverseString(const std::string& S) const;

    // Cutting and replacing
    // Positions From..To inclusive, clipped to the string.
    std::string SubString(const std::string& S, int From, int To) const;
    std::string ReplaceAll(const std::string& S, const std::string& Old, const std::string& New) const;
    // Backslash + n becomes CR LF.
    std::string ExpandLineBreaks(const std::string& S) const;
    std::string TrimChar(const std::string& S, char C) const;
    std::string KeepChars(const std::string& S, const std::string& Allowed) const;

    // Decimal marks, reals and dates
    std::string PointsToCommas(const std::string& S) const;
    std::string CommasToPoints(const std::string& S) const;
    // Either decimal mark is accepted; 0 after a reported failure.
    double MyStrToFloat(const std::string& S) const;
    // Rounds to Decimals places (halfway to even) only when S has more.
    std::string LimitDecimals(const std::string& S, char Sep, int Decimals) const;
    // Day count since 30/12/1899 (the platform's date type). Format marks the year with
    // "aaaa", the month with "mm" and the day with "jj". 0 after a reported failure, which
    // includes a shape that is right but no calendar date (31/02/2021).
    double MyStrToDate(const std::string& S, const std::string& Format) const;

    // The user's decimal separator. The program sets it from the regional settings at
    // start; tests set it to exercise both "," and ".".
    char SystemDecimalSeparator() const { return fDecimalSeparator; }
    void SetSystemDecimalSeparator(char Sep) { fDecimalSeparator = Sep; }

    // Comparing. Only the sign of the results is significant.
    int CompareValues(const std::string& A, const std::string& B) const;
    int ComparePrefixed(const std::string& A, const std::string& B) const;
    // 0 to 100. Costs about |A|·|B|·min(|A|, |B|): meant for short values such as names.
    // Values longer than kSimilarityMaxLength bytes are reported and only their first
    // kSimilarityMaxLength bytes are compared (memory stays near 1 MB).
    static constexpr size_t kSimilarityMaxLength = 255;
    double Similarity(const std::string& A, const std::string& B) const;

    // Sorting in CompareValues order, each value classified once (the grid's column sort
    // and the database indexes use these). CompareValues is not transitive across kinds
    // ('2' < '10' by value, '10' < '10/01/2020' < '2' by bytes), so the sorts use a stable
    // merge sort, which stays safe and deterministic with such a comparison; equal values
    // keep their order.
    TCompareKey MakeCompareKey(const std::string& S) const;
    static int CompareKeys(const TCompareKey& A, const TCompareKey& B);
    void SortKeysByCompareValues(std::vector<std::string>& Keys) const;
    // The positions of Keys in ascending CompareValues order.
    std::vector<int> SortOrderByCompareValues(const std::vector<std::string>& Keys) const;

    // INI lines
    // "section", "comment", "keyvalue" or "error".
    std::string GetIniLineType(const std::string& Line) const;
    std::string GetIniSectionName(const std::string& Line) const;
    std::string GetIniKey(const std::string& Line) const;
    std::string GetIniValue(const std::string& Line) const;

    // Validators
    bool IsDate(const std::string& S) const;
    bool IsReal(const std::string& S) const;
    bool IsInteger(const std::string& S) const;
    bool IsDigits(const std::string& S) const;
    bool IsEmail(const std::string& S) const;
    bool IsPhoneNumber(const std::string& S) const;
    bool IsInvoiceNumber(const std::string& S) const;
    bool IsInvoiceNumberZero(const std::string& S) const;
    bool IsInvoiceNumberSix(const std::string& S) const;
    bool IsAVNumber(const std::string& S) const;
    bool IsDENumber(const std::string& S) const;
    bool IsDENumberZero(const std::string& S) const;
    bool IsBoolean(const std::string& S) const;
    bool IsUpperCaseLabel(const std::string& S) const;
    bool IsUpperCaseName(const std::string& S) const;
    bool IsLettersDigitsCode(const std::string& S) const;
    bool IsCip7(const std::string& S) const;
    bool IsCip13(const std::string& S) const;
    bool IsCip(const std::string& S) const;
    bool IsPaymentTerms(const std::string& S) const;
    // Compiles Pattern for this call only. A pattern that does not compile, or a match
    // that exceeds the engine's limits, is reported and counts as no match.
    bool MatchesRegExpr(const std::string& Pattern, const std::string& S) const;

    // Type checks
    bool CheckType(const std::string& S, int Type);
    bool IsClientCode(const std::string& S);

    // Frees the reference tables opened by CheckType (also done by the destructor); the
    // next check that needs one opens it again.
    void FreeLookupTables();

private:
    // General format, at most 15 significant digits, system decimal separator.
    std::string FloatToText(double X) const;
    // S with either decimal mark turned into the system separator.
    std::string DecimalMarksToSystem(const std::string& S) const;
    // The value of a text that passed IsReal, silently: a value too large for a double is
    // ±infinity, so that sorting keeps it after every finite value.
    double RealForCompare(const std::string& S) const;

    char fDecimalSeparator = '.';
};

// The shared instance, usable from any module at any time (constant-initialised).
extern constinit TStringManager StringManager;
