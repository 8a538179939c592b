// The value validators: one PCRE2 pattern each, compiled on first use (JIT where the
// machine allows it) and kept until the process ends, plus the product-code checks and the
// one-shot pattern test used by the flat-file tables.
//
// Every pattern is compiled with DOTALL (the point matches line breaks) and
// DOLLAR_ENDONLY ('$' only at the very end, never before a final line break), so that the
// anchors always mean the whole value. Matches run under limits, so a pathological
// pattern or value ends as "no match" instead of freezing the interface.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <memory>
#include <pcre2.h>

#include "base/ltrace_unit.h"
#include "text/LString_Manager_unit.h"

namespace {

constexpr uint32_t PatternOptions = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY;
constexpr uint32_t MatchLimit = 1'000'000;
constexpr uint32_t DepthLimit = 100'000;
constexpr uint32_t HeapLimitKiB = 64 * 1024;

// Lives until the process ends, like the compiled patterns: plain pointers in
// constant-initialised storage are never torn down behind a late caller's back.
constinit pcre2_match_context* gMatchContext = nullptr;

pcre2_match_context* MatchContext()
{
    if (!gMatchContext) {
        gMatchContext = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(gMatchContext, MatchLimit);
        pcre2_set_depth_limit(gMatchContext, DepthLimit);
        pcre2_set_heap_limit(gMatchContext, HeapLimitKiB);
    }
    return gMatchContext;
}

std::string EngineMessage(int Code)
{
    PCRE2_UCHAR Buffer[256];
    const int Length = pcre2_get_error_message(Code, Buffer, sizeof Buffer);
    if (Length < 0)
        return "erreur " + std::to_string(Code);
    return std::string(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Length));
}

// One validator's pattern, compiled on its first call.
struct TCompiledPattern {
    const char* Source;
    pcre2_code* Code = nullptr;
    pcre2_match_data* MatchData = nullptr;
    bool Jit = false;
    bool Broken = false;

    bool Matches(const std::string& S)
    {
        if (!Code && !Broken)
            Compile();
        if (!Code)
            return false;
        const auto* Subject = reinterpret_cast<PCRE2_SPTR>(S.data());
        const int Rc = Jit ? pcre2_jit_match(Code, Subject, S.size(), 0, 0, MatchData, MatchContext())
                           : pcre2_match(Code, Subject, S.size(), 0, 0, MatchData, MatchContext());
        return Rc >= 0;
    }

    void Compile()
    {
        int ErrorCode = 0;
        PCRE2_SIZE ErrorOffset = 0;
        Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Source), PCRE2_ZERO_TERMINATED, PatternOptions, &ErrorCode,
                             &ErrorOffset, nullptr);
        if (!Code) {
            // Only a mistake in this file can get here; say so once rather than per call.
            Broken = true;
            Messenger.Error("TStringManager : motif de validation invalide", Source, EngineMessage(ErrorCode));
            return;
        }
        Jit = pcre2_jit_compile(Code, PCRE2_JIT_COMPLETE) == 0;
        MatchData = pcre2_match_data_create(1, nullptr);
    }
};

constinit TCompiledPattern gDate{R"(^[0-3][0-9]/[0-1][0-9]/[1-2][0-9]{3}$)"};
constinit TCompiledPattern gReal{R"(^-?0[\.\,][0-9]+$|^0$|^-?[1-9][0-9]*([\.\,][0-9]+)?$)"};
constinit TCompiledPattern gInteger{R"(^0$|^-?[1-9][0-9]*$)"};
constinit TCompiledPattern gDigits{R"(^[0-9]+$)"};
constinit TCompiledPattern gEmail{R"(^[a-z0-9._-]+@[a-z0-9._-]{2,}\.[a-z]{2,4}$)"};
constinit TCompiledPattern gPhone{R"(^\+?[ \.0-9]{6}[ \.0-9]*$)"};
constinit TCompiledPattern gInvoice{R"(^FA[1-9][0-9]{4}$)"};
constinit TCompiledPattern gInvoiceZero{R"(^FA0[0-9]{5}$)"};
constinit TCompiledPattern gInvoiceSix{R"(^FA0?[0-9]{6}$)"};
constinit TCompiledPattern gAV{R"(^AV[0-9]{3}[0-9]?$)"};
constinit TCompiledPattern gDE{R"(^DE[0-9]{4}[0-9]?$)"};
constinit TCompiledPattern gDEZero{R"(^DE0[0-9]{5}$)"};
constinit TCompiledPattern gBoolean{R"(^true$|^false$)"};
constinit TCompiledPattern gUpperCaseLabel{R"(^[ A-Z0-9\-\.']{4}[ A-Z0-9\-\.']*$)"};
constinit TCompiledPattern gUpperCaseName{R"(^[ A-Z\-\.']{4}[ A-Z0-9\-\.']*$)"};
constinit TCompiledPattern gLettersDigitsCode{R"(^[A-Z]{2}[0-9]{11}$)"};

// The digits of a product code once blanks and control characters are stripped, when
// there are exactly Length of them and the check digit holds.
bool IsCipOfLength(const TStringManager& Manager, const std::string& S, size_t Length)
{
    size_t First = 0;
    size_t Last = S.size();
    while (First < Last && static_cast<unsigned char>(S[First]) <= 32)
        ++First;
    while (Last > First && static_cast<unsigned char>(S[Last - 1]) <= 32)
        --Last;
    const std::string Code = S.substr(First, Last - First);
    if (Code.size() != Length || !Manager.IsDigits(Code))
        return false;
    int Sum = 0;
    for (size_t I = 0; I + 1 < Length; ++I)
        Sum += static_cast<int>(I + 2) * (Code[I] - '0');
    return (Sum % 11) % 10 == Code[Length - 1] - '0';
}

} // namespace

bool TStringManager::IsDate(const std::string& S) const { return gDate.Matches(S); }
bool TStringManager::IsReal(const std::string& S) const { return gReal.Matches(S); }
bool TStringManager::IsInteger(const std::string& S) const
{
    // 18 characters at most always fit a signed 64-bit integer.
    return S.size() <= 18 && gInteger.Matches(S);
}
bool TStringManager::IsDigits(const std::string& S) const { return gDigits.Matches(S); }
bool TStringManager::IsEmail(const std::string& S) const { return gEmail.Matches(S); }
bool TStringManager::IsPhoneNumber(const std::string& S) const { return gPhone.Matches(S); }
bool TStringManager::IsInvoiceNumber(const std::string& S) const { return gInvoice.Matches(S); }
bool TStringManager::IsInvoiceNumberZero(const std::string& S) const { return gInvoiceZero.Matches(S); }
bool TStringManager::IsInvoiceNumberSix(const std::string& S) const { return gInvoiceSix.Matches(S); }
bool TStringManager::IsAVNumber(const std::string& S) const { return gAV.Matches(S); }
bool TStringManager::IsDENumber(const std::string& S) const { return gDE.Matches(S); }
bool TStringManager::IsDENumberZero(const std::string& S) const { return gDEZero.Matches(S); }
bool TStringManager::IsBoolean(const std::string& S) const { return gBoolean.Matches(S); }
bool TStringManager::IsUpperCaseLabel(const std::string& S) const { return gUpperCaseLabel.Matches(S); }
bool TStringManager::IsUpperCaseName(const std::string& S) const { return gUpperCaseName.Matches(S); }
bool TStringManager::IsLettersDigitsCode(const std::string& S) const { return gLettersDigitsCode.Matches(S); }

bool TStringManager::IsCip7(const std::string& S) const { return IsCipOfLength(*this, S, 7); }
bool TStringManager::IsCip13(const std::string& S) const { return IsCipOfLength(*this, S, 13); }
bool TStringManager::IsCip(const std::string& S) const { return IsCip7(S) || IsCip13(S); }

bool TStringManager::IsPaymentTerms(const std::string& S) const { return S == "comptant" || S == "30jours"; }

bool TStringManager::MatchesRegExpr(const std::string& Pattern, const std::string& S) const
{
    struct TCodeFree {
        void operator()(pcre2_code* Code) const { pcre2_code_free(Code); }
    };
    struct TMatchDataFree {
        void operator()(pcre2_match_data* Data) const { pcre2_match_data_free(Data); }
    };

    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    // An empty std::string's data() is never null, so the length form is always valid.
    std::unique_ptr<pcre2_code, TCodeFree> Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()),
                                                              Pattern.size(), PatternOptions, &ErrorCode, &ErrorOffset,
                                                              nullptr));
    if (!Code) {
        Messenger.Error("TStringManager.MatchesRegExpr : expression invalide :", Pattern,
                        EngineMessage(ErrorCode) + " (position " + std::to_string(ErrorOffset) + ")");
        return false;
    }
    std::unique_ptr<pcre2_match_data, TMatchDataFree> Data(pcre2_match_data_create(1, nullptr));
    const int Rc =
        pcre2_match(Code.get(), reinterpret_cast<PCRE2_SPTR>(S.data()), S.size(), 0, 0, Data.get(), MatchContext());
    if (Rc >= 0)
        return true;
    if (Rc != PCRE2_ERROR_NOMATCH)
        Messenger.Error("TStringManager.MatchesRegExpr : recherche abandonnée :", Pattern, EngineMessage(Rc));
    return false;
}
