#pragma once
// The shared string toolbox: fields, searching, cutting, conversions, the kind-aware
// comparison of values, similarity, INI line classification, the value validators and
// the type checks. Texts are byte strings; positions are 1-based and 0 means not found.
#include <memory>
#include <string>
#include <vector>

class TMyDatabase;

// Type codes of CheckType.
enum TCheckType : int {
    ctNever = 0, ctEmpty, ctNotEmpty, ctAny, ctInteger, ctNotInteger, ctReal, ctNotReal,
    ctBoolean, ctText, ctIntegerPositiveOrZero, ctIntegerPositive, ctIntegerNegativeOrZero,
    ctIntegerOrEmpty, ctDigits, ctNotDigits, ctBadInteger, ctIntegerNegativeOrZeroOrEmpty,
    ctRealPositiveOrZero, ctRealPositiveOrZeroOrEmpty, ctRealPositive, ctRealTyping,
    ctRealTypingOrEmpty, ctRealAtLeastOne, ctRealNegativeOrZero, ctRealNegative,
    ctZeroOrEmpty, ctNotZero, ctNotRealPositive, ctNotRealAtLeastOne, ctPhoneOrEmpty,
    ctNotPhone, ctBadPhone, ctEmailOrEmpty, ctBadEmail, ctCountry, ctCountryOrEmpty,
    ctNotCountryNorEmpty, ctNotCountry, ctCountryFCFA, ctClientCode, ctNotClientCode,
    ctBadClientCode, ctClientCodeOrEmpty, ctDate, ctNotDate, ctCip, ctNotCip,
    ctCipNotPsychotrope, ctBadCip, ctNotCipOrPsychotrope, ctPsychotrope, ctStupefiant,
    ctStupefiantOrEmpty, ctBadCipOrPsychotrope, ctCipNotThree, ctInvoiceNumber,
    ctAnyInvoiceNumber, ctInvoiceNumberZero, ctInvoiceNumberSix, ctInvoiceNumberZeroOrSix,
    ctNotInvoiceNumber, ctBadInvoiceNumber, ctDENumber, ctBadDENumber, ctDENumberZero,
    ctAVNumber, ctBadAVNumber, ctUpperCaseLabel, ctNotUpperCaseLabel, ctBadUpperCaseLabel,
    ctUpperCaseName, ctNotUpperCaseName, ctNotUpperCaseNameOrEmpty, ctLettersDigitsCode,
    ctLettersDigitsCodeOrEmpty, ctNotLettersDigitsCode, ctBadLettersDigitsCode, ctCustom,
    ctPaymentTerms, ctLength13, ctProductLabel, ctAmount
};

// One character match found by Similarity.
struct TLink {
    int Pos1 = 0;
    int Pos2 = 0;
    int Conflicts = 0;
};

class TStringManager final {
public:
    TStringManager();
    ~TStringManager();
    TStringManager(const TStringManager&) = delete;
    TStringManager& operator=(const TStringManager&) = delete;

    // Fields
    int CountFields(const std::string& S, char Sep) const;
    std::string GetField(const std::string& S, int N, char Sep) const;
    void FieldsToStringList(const std::string& S, char Sep, std::vector<std::string>* List) const;

    // Searching
    int FindPos(const std::string& Sub, const std::string& S) const;
    int FindNthPos(const std::string& Sub, const std::string& S, int N) const;
    bool BeginsWith(const std::string& S, const std::string& Prefix) const;
    bool EndsWith(const std::string& S, const std::string& Suffix) const;
    std::string ReverseString(const std::string& S) const;

    // Cutting and replacing
    std::string SubString(const std::string& S, int From, int To) const;
    std::string ReplaceAll(const std::string& S, const std::string& Old, const std::string& New) const;
    std::string ExpandLineBreaks(const std::string& S) const;
    std::string TrimChar(const std::string& S, char C) const;
    std::string KeepChars(const std::string& S, const std::string& Allowed) const;

    // Decimal marks, reals and dates
    std::string PointsToCommas(const std::string& S) const;
    std::string CommasToPoints(const std::string& S) const;
    double MyStrToFloat(const std::string& S) const;
    std::string LimitDecimals(const std::string& S, char Sep, int Decimals) const;
    // Day count since 30/12/1899 (the platform's date type); 0 after a reported failure.
    double MyStrToDate(const std::string& S, const std::string& Format) const;

    // The user's decimal separator. The program sets it from the regional settings at
    // start; tests set it to exercise both "," and ".".
    char SystemDecimalSeparator() const { return fDecimalSeparator; }
    void SetSystemDecimalSeparator(char Sep) { fDecimalSeparator = Sep; }

    // Comparing
    int CompareValues(const std::string& A, const std::string& B) const;
    int ComparePrefixed(const std::string& A, const std::string& B) const;
    double Similarity(const std::string& A, const std::string& B) const;

    // INI lines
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
    // Compiles Pattern for this call only. A pattern that does not compile is reported
    // and counts as no match.
    bool MatchesRegExpr(const std::string& Pattern, const std::string& S) const;

    // Type checks
    bool CheckType(const std::string& S, int Type);
    bool IsClientCode(const std::string& S);

    // Frees the reference tables opened by CheckType (also done by the destructor).
    void FreeLookupTables();

private:
    char fDecimalSeparator = '.';
    std::unique_ptr<TMyDatabase> fCountries;
    std::unique_ptr<TMyDatabase> fCountriesFCFA;
    std::unique_ptr<TMyDatabase> fPsychotropes;
    std::unique_ptr<TMyDatabase> fStupefiants;
};

extern TStringManager StringManager;
