// CheckType: the type codes over the validators, emptiness tests and lookups in the four
// reference tables of ./Data/, which are opened on first need and freed with the shared
// string manager.
#include <charconv>
#include <memory>

#include "base/ltrace_unit.h"
#include "text/LString_Manager_unit.h"
#include "text/Ldatabase_unit.h"

namespace {

// Answers whether a text fits a type code. CheckType trims the spaces, then one switch either asks
// a validator or combines other codes by calling CheckType again. Country, psychotrope and
// stupefiant codes go through Lookup, which opens the table on first need and keeps it in a
// file-scope entry shared by all instances. FreeLookupTables closes the four tables and leaves the
// entries ready to be opened again.
struct TLookupTable {
    const char* FileName;
    const char* FieldName;
    // Owned: created by Lookup, deleted by FreeLookupTables. A plain pointer in
    // constant-initialised storage, so that no module's shutdown destroys it before the
    // shared string manager's destructor frees it.
    TMyDatabase* Table = nullptr;
};

// Constant initialisation means these entries are ready before any module's start-up code runs, so
// a check made that early cannot have its table pointer reset afterwards.
constinit TLookupTable gCountries{"./Data/Pays.db", "Nom Pays"};
constinit TLookupTable gCountriesFCFA{"./Data/PaysFCFA.db", "Nom Pays"};
constinit TLookupTable gPsychotropes{"./Data/Psychotropes.db", "Cip"};
constinit TLookupTable gStupefiants{"./Data/Stupefiants.db", "Cip"};

// True when the table holds a value matching V, upper-cased, as a whole-value pattern.
// V keeps its pattern meaning; a pattern that does not compile is reported by the search
// and finds nothing.
bool Lookup(TLookupTable& Ref, const std::string& V)
{
    // The entry takes the pointer once construction has succeeded; if the constructor throws, it
    // stays null and the next call tries again.
    if (!Ref.Table)
        Ref.Table = std::make_unique<TMyDatabase>(Ref.FileName).release();
    // "france" is searched as "^FRANCE$". ASCII letters alone are upper-cased, so accented bytes
    // go through unchanged, and an empty V becomes "^$", which matches an empty value.
    std::string Pattern = "^";
    for (const char C : V)
        Pattern += (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
    Pattern += '$';
    Ref.Table->Find(Ref.FieldName, Pattern, smRegExpr);
    return Ref.Table->GetFoundCount() >= 1;
}

void Free(TLookupTable& Ref)
{
    // The local owner deletes the table on return, after the entry has been reset. A null entry is
    // fine, so freeing twice or before any lookup does nothing.
    std::unique_ptr<TMyDatabase> Owned(Ref.Table);
    Ref.Table = nullptr;
}

} // namespace

void TStringManager::FreeLookupTables()
{
    Free(gCountries);
    Free(gCountriesFCFA);
    Free(gPsychotropes);
    Free(gStupefiants);
}

// Goes through CheckType and so ignores outer spaces: " 0123 " is accepted.
bool TStringManager::IsClientCode(const std::string& S) { return CheckType(S, ctClientCode); }

bool TStringManager::CheckType(const std::string& S, int Type)
{
    // Only spaces are trimmed, not tabs. Every code below judges V, so outer spaces do not make a
    // value invalid.
    const std::string V = TrimChar(S, ' ');
    const bool Empty = V.empty();
    // Re-enters the switch with the trimmed text, so a composite code follows any change to the
    // code it is built on. New codes must not refer to each other in a circle.
    auto Code = [&](int Other) { return CheckType(V, Other); };
    // Integers beyond 32 bits are read whole, so codes 10 to 12 still go by their sign.
    auto IntegerValue = [&] {
        int64_t Value = 0;
        std::from_chars(V.data(), V.data() + V.size(), Value);
        return Value;
    };
    // MyStrToFloat reports an error for text that is not a real, which is why the cases below test
    // IsReal first and rely on && to stop there.
    auto RealValue = [&] { return MyStrToFloat(V); };

    switch (Type) {
    case ctNever: return false;
    case ctEmpty: return Empty;
    case ctNotEmpty: return !Empty;
    case ctAny: return true;
    case ctInteger: return IsInteger(V);
    case ctNotInteger: return !IsInteger(V);
    case ctReal: return IsReal(V);
    case ctNotReal: return !IsReal(V);
    case ctBoolean: return IsBoolean(V);
    case ctText: return true;
    case ctIntegerPositiveOrZero: return IsInteger(V) && IntegerValue() >= 0;
    case ctIntegerPositive: return IsInteger(V) && IntegerValue() > 0;
    case ctIntegerNegativeOrZero: return IsInteger(V) && IntegerValue() <= 0;
    case ctIntegerOrEmpty: return IsInteger(V) || Empty;
    case ctDigits: return IsDigits(V);
    case ctNotDigits: return !IsDigits(V);
    // The Bad codes mean filled in but wrong: an empty value is never bad, while the matching Not
    // codes have no such exception.
    case ctBadInteger: return Code(ctNotInteger) && Code(ctNotEmpty);
    case ctIntegerNegativeOrZeroOrEmpty: return Code(ctIntegerNegativeOrZero) || Code(ctEmpty);
    case ctRealPositiveOrZero: return IsReal(V) && RealValue() >= 0;
    case ctRealPositiveOrZeroOrEmpty: return Code(ctEmpty) || Code(ctRealPositiveOrZero);
    case ctRealPositive: return IsReal(V) && RealValue() > 0;
    case ctRealTyping:
        // Accepts a real still being typed: with a comma as separator, "12," passes because "12"
        // is an integer. The Empty test must precede V.back(), which is undefined on an empty
        // string.
        return IsReal(V) || (!Empty && V.back() == SystemDecimalSeparator() && IsInteger(V.substr(0, V.size() - 1)));
    case ctRealTypingOrEmpty: return Code(ctRealTyping) || Empty;
    case ctRealAtLeastOne: return IsReal(V) && RealValue() >= 1;
    case ctRealNegativeOrZero: return IsReal(V) && RealValue() <= 0;
    case ctRealNegative: return IsReal(V) && RealValue() < 0;
    // Compares text, not value: "0,0" is not zero here, and ctNotZero holds for it and for an
    // empty value.
    case ctZeroOrEmpty: return V == "0" || Code(ctEmpty);
    case ctNotZero: return V != "0";
    // Text that is not a real at all also satisfies this code, as it does ctNotRealAtLeastOne.
    case ctNotRealPositive: return Code(ctRealNegativeOrZero) || Code(ctNotReal);
    case ctNotRealAtLeastOne: return !Code(ctRealAtLeastOne);
    case ctPhoneOrEmpty: return IsPhoneNumber(V) || Empty;
    case ctNotPhone: return !IsPhoneNumber(V);
    case ctBadPhone: return !IsPhoneNumber(V) && Code(ctNotEmpty);
    case ctEmailOrEmpty: return IsEmail(V) || Empty;
    case ctBadEmail: return !IsEmail(V) && Code(ctNotEmpty);
    case ctCountry: return Lookup(gCountries, V);
    case ctCountryOrEmpty: return Code(ctCountry) || Code(ctEmpty);
    case ctNotCountryNorEmpty: return !Code(ctCountryOrEmpty);
    case ctNotCountry: return !Code(ctCountry);
    case ctCountryFCFA: return Lookup(gCountriesFCFA, V);
    case ctClientCode: return IsDigits(V) && V.size() == 4;
    case ctNotClientCode: return !Code(ctClientCode);
    case ctBadClientCode: return !Code(ctClientCode) && Code(ctNotEmpty);
    case ctClientCodeOrEmpty: return Code(ctClientCode) || Code(ctEmpty);
    case ctDate: return IsDate(V);
    case ctNotDate: return !IsDate(V);
    case ctCip: return IsCip(V);
    case ctNotCip: return !IsCip(V);
    // The psychotrope table is consulted only once the text is a valid Cip, so other input does
    // not open it.
    case ctCipNotPsychotrope: return Code(ctCip) && !Code(ctPsychotrope);
    case ctBadCip: return !Code(ctCip) && Code(ctNotEmpty);
    case ctNotCipOrPsychotrope: return !Code(ctCip) || Code(ctPsychotrope);
    case ctPsychotrope: return Lookup(gPsychotropes, V);
    case ctStupefiant: return Lookup(gStupefiants, V);
    case ctStupefiantOrEmpty: return Code(ctStupefiant) || Code(ctEmpty);
    // Unlike ctNotCipOrPsychotrope, an empty value does not qualify through its first half.
    case ctBadCipOrPsychotrope: return (!Code(ctCip) && !Code(ctEmpty)) || Code(ctPsychotrope);
    case ctCipNotThree: return Code(ctCip) && V[0] != '3';
    case ctInvoiceNumber: return IsInvoiceNumber(V);
    case ctAnyInvoiceNumber: return IsInvoiceNumber(V) || IsInvoiceNumberZero(V) || IsInvoiceNumberSix(V);
    case ctInvoiceNumberZero: return IsInvoiceNumberZero(V);
    case ctInvoiceNumberSix: return IsInvoiceNumberSix(V);
    case ctInvoiceNumberZeroOrSix: return Code(ctInvoiceNumberZero) || Code(ctInvoiceNumberSix);
    // The opposite of ctAnyInvoiceNumber, not of ctInvoiceNumber alone: all three forms must fail.
    case ctNotInvoiceNumber: return !Code(ctInvoiceNumber) && !Code(ctInvoiceNumberZero) && !Code(ctInvoiceNumberSix);
    case ctBadInvoiceNumber: return !Code(ctInvoiceNumber) && Code(ctNotEmpty);
    case ctDENumber: return IsDENumber(V);
    case ctBadDENumber: return !Code(ctDENumber) && Code(ctNotEmpty);
    case ctDENumberZero: return IsDENumberZero(V);
    case ctAVNumber: return IsAVNumber(V);
    case ctBadAVNumber: return !Code(ctAVNumber) && Code(ctNotEmpty);
    case ctUpperCaseLabel: return IsUpperCaseLabel(V);
    case ctNotUpperCaseLabel: return !Code(ctUpperCaseLabel);
    case ctBadUpperCaseLabel: return !Code(ctUpperCaseLabel) && Code(ctNotEmpty);
    case ctUpperCaseName: return IsUpperCaseName(V);
    case ctNotUpperCaseName: return !Code(ctUpperCaseName);
    case ctNotUpperCaseNameOrEmpty: return !Code(ctUpperCaseName) || Code(ctEmpty);
    case ctLettersDigitsCode: return IsLettersDigitsCode(V);
    case ctLettersDigitsCodeOrEmpty: return Code(ctLettersDigitsCode) || Code(ctEmpty);
    case ctNotLettersDigitsCode: return !Code(ctLettersDigitsCode);
    case ctBadLettersDigitsCode: return !Code(ctLettersDigitsCode) && !Code(ctEmpty);
    case ctCustom: Messenger.Trace("TMyStringGrid.CheckType: Analyse de ce type pas encore implémentée"); return false;
    case ctPaymentTerms: return IsPaymentTerms(V);
    // Counts bytes after trimming, so a multi-byte character weighs more than one.
    case ctLength13: return V.size() == 13;
    case ctProductLabel:
        // KeepChars returns V unchanged only when every character is in the list, which excludes
        // lower-case letters. Double spaces inside are refused too: "A  B" fails.
        return !Empty && V.size() <= 53 && KeepChars(V, "ABCDEFGHIJKLMNOPQRSTUVWXYZ -.'0123456789%/-+*(),") == V &&
               V.find("  ") == std::string::npos && TrimChar(V, ' ') == V;
    case ctAmount:
        // LimitDecimals hands back a text with up to two decimals unchanged, so equality proves
        // there are no more; a third decimal would be rounded away and the texts would differ.
        // Points are refused first, leaving the comma as the accepted mark.
        return !Empty && IsReal(V) && Code(ctRealPositive) && V.find('.') == std::string::npos &&
               LimitDecimals(V, ',', 2) == V;
    // Type is a plain int, so a value outside the enum can arrive here; it is reported and matches
    // nothing.
    default: Messenger.Error("TStringManager.CheckType : type inconnu", Type); return false;
    }
}
