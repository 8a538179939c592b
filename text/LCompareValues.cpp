// The kind-aware comparison of values, its classify-once form for sorting, and the
// similarity score.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/ltrace_unit.h"
#include "text/LString_Manager_unit.h"

namespace {

template <class T> int Sign(T A, T B) { return A < B ? -1 : (B < A ? 1 : 0); }

int64_t IntegerValue(std::string_view S)
{
    int64_t Value = 0;
    std::from_chars(S.data(), S.data() + S.size(), Value);
    return Value;
}

// The digits after the two-letter prefix of a document number.
int32_t DocumentNumber(std::string_view S)
{
    int32_t Value = 0;
    if (S.size() > 2)
        std::from_chars(S.data() + 2, S.data() + S.size(), Value);
    return Value;
}

// Unsigned bytes; the first difference decides, then the length.
int CompareBytes(std::string_view A, std::string_view B)
{
    const size_t Common = std::min(A.size(), B.size());
    for (size_t I = 0; I < Common; ++I)
        if (A[I] != B[I])
            return static_cast<int>(static_cast<unsigned char>(A[I])) - static_cast<unsigned char>(B[I]);
    return Sign(A.size(), B.size());
}

// Sign of the plain byte comparison, on the fast path: memcmp orders unsigned bytes.
int CompareBytesSign(std::string_view A, std::string_view B)
{
    const size_t Common = std::min(A.size(), B.size());
    const int C = Common ? std::memcmp(A.data(), B.data(), Common) : 0;
    return C != 0 ? C : Sign(A.size(), B.size());
}

} // namespace

int TStringManager::CompareValues(const std::string& A, const std::string& B) const
{
    if (A == B)
        return 0;
    if (IsInteger(A) && IsInteger(B))
        return Sign(IntegerValue(A), IntegerValue(B));
    if (IsReal(A) && IsReal(B))
        return Sign(RealForCompare(A), RealForCompare(B));
    if (IsDate(A) && IsDate(B))
        return Sign(MyStrToDate(A, "jj/mm/aaaa"), MyStrToDate(B, "jj/mm/aaaa"));
    using TValidator = bool (TStringManager::*)(const std::string&) const;
    static constexpr TValidator DocumentValidators[] = {
        &TStringManager::IsAVNumber, &TStringManager::IsDENumber, &TStringManager::IsInvoiceNumber,
        &TStringManager::IsInvoiceNumberZero, &TStringManager::IsInvoiceNumberSix};
    for (const TValidator Validator : DocumentValidators)
        if ((this->*Validator)(A) && (this->*Validator)(B))
            return Sign(DocumentNumber(A), DocumentNumber(B));
    return CompareBytes(A, B);
}

int TStringManager::ComparePrefixed(const std::string& A, const std::string& B) const
{
    if (BeginsWith(A, B) || BeginsWith(B, A))
        return 0;
    return CompareValues(A, B);
}

// ---------------------------------------------------------------------------------------
// Classify once, compare many times

TCompareKey TStringManager::MakeCompareKey(const std::string& S) const
{
    TCompareKey Key;
    Key.Text = S;
    if (S.empty())
        return Key;
    // Each shortcut below only skips validators that cannot match: numbers start with a
    // digit or '-', dates are ten bytes starting with a digit and hold '/' (so they are
    // never reals), every integer is a real, and each document number starts with its
    // two-letter prefix.
    const char First = S[0];
    if (First == '-' || (First >= '0' && First <= '9')) {
        if (IsReal(S)) {
            Key.Kinds |= TCompareKey::kReal;
            Key.Real = RealForCompare(S);
            if (IsInteger(S)) {
                Key.Kinds |= TCompareKey::kInteger;
                Key.Integer = IntegerValue(S);
            }
        } else if (S.size() == 10 && IsDate(S)) {
            Key.Kinds |= TCompareKey::kDate;
            Key.Date = MyStrToDate(S, "jj/mm/aaaa");
        }
    } else if (S.size() > 2) {
        // Bits in the order CompareValues tests the validators.
        if (First == 'A' && S[1] == 'V' && IsAVNumber(S))
            Key.DocKinds |= 1;
        else if (First == 'D' && S[1] == 'E' && IsDENumber(S))
            Key.DocKinds |= 2;
        else if (First == 'F' && S[1] == 'A') {
            Key.DocKinds |= IsInvoiceNumber(S) ? 4 : 0;
            Key.DocKinds |= IsInvoiceNumberZero(S) ? 8 : 0;
            Key.DocKinds |= IsInvoiceNumberSix(S) ? 16 : 0;
        }
        if (Key.DocKinds)
            Key.DocNumber = DocumentNumber(S);
    }
    return Key;
}

int TStringManager::CompareKeys(const TCompareKey& A, const TCompareKey& B)
{
    // Identical texts fall through to a branch that gives 0, as CompareValues' first step.
    const uint8_t Common = A.Kinds & B.Kinds;
    if (Common & TCompareKey::kInteger)
        return Sign(A.Integer, B.Integer);
    if (Common & TCompareKey::kReal)
        return Sign(A.Real, B.Real);
    if (Common & TCompareKey::kDate)
        return Sign(A.Date, B.Date);
    // Whichever validator both satisfy first, the compared digits are the same.
    if (A.DocKinds & B.DocKinds)
        return Sign(A.DocNumber, B.DocNumber);
    return CompareBytesSign(A.Text, B.Text);
}

namespace {

struct TSortEntry {
    TCompareKey Key;
    int Position;
};

} // namespace

std::vector<int> TStringManager::SortOrderByCompareValues(const std::vector<std::string>& Keys) const
{
    std::vector<TSortEntry> Entries;
    Entries.reserve(Keys.size());
    for (size_t I = 0; I < Keys.size(); ++I)
        Entries.push_back({MakeCompareKey(Keys[I]), static_cast<int>(I)});
    // A merge sort: only bounded loops, so a comparison that is not transitive across
    // kinds still gives a deterministic order and never runs off the array.
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const TSortEntry& A, const TSortEntry& B) { return CompareKeys(A.Key, B.Key) < 0; });
    std::vector<int> Order;
    Order.reserve(Entries.size());
    for (const TSortEntry& E : Entries)
        Order.push_back(E.Position);
    return Order;
}

void TStringManager::SortKeysByCompareValues(std::vector<std::string>& Keys) const
{
    const std::vector<int> Order = SortOrderByCompareValues(Keys);
    std::vector<std::string> Sorted;
    Sorted.reserve(Keys.size());
    for (const int P : Order)
        Sorted.push_back(std::move(Keys[static_cast<size_t>(P)]));
    Keys = std::move(Sorted);
}

// ---------------------------------------------------------------------------------------
// Similarity

double TStringManager::Similarity(const std::string& A, const std::string& B) const
{
    // The candidate links are the cells (i, j) with A[i] = B[j] of an |A| x |B| grid. Two
    // links cross when one lies south-west or north-east of the other (sharing a row or a
    // column counts), so the number of links crossing P, itself included, is
    // #{i >= Pi, j <= Pj} + #{i <= Pi, j >= Pj} - 1: two prefix-sum lookups instead of a
    // walk over every pair. The candidate list's order is row-major, which is the order of
    // the scan below, so "nearest the front" is the first cell met.
    // The tables below take about 17 bytes per pair of characters and each pass visits
    // every pair: past kSimilarityMaxLength only the first characters are compared, and
    // the score is that of the two prefixes.
    if (A.size() > kSimilarityMaxLength || B.size() > kSimilarityMaxLength)
        Messenger.Error("TStringManager.Similarity : valeur de plus de " + std::to_string(kSimilarityMaxLength) +
                        " caracteres, seuls les " + std::to_string(kSimilarityMaxLength) + " premiers sont compares");
    const size_t N = std::min(A.size(), kSimilarityMaxLength);
    const size_t M = std::min(B.size(), kSimilarityMaxLength);
    if (N + M == 0)
        return 100.0;
    std::vector<uint8_t> Alive(N * M);
    std::vector<int64_t> Conflicts(N * M);
    size_t Candidates = 0;
    for (size_t I = 0; I < N; ++I)
        for (size_t J = 0; J < M; ++J)
            if (A[I] == B[J]) {
                Alive[I * M + J] = 1;
                ++Candidates;
            }

    // Count[i][j]: live candidates in rows < i and columns < j.
    const size_t W = M + 1;
    std::vector<int64_t> Count((N + 1) * W);
    int Links = 0;
    while (Candidates > 0) {
        for (size_t I = 0; I < N; ++I) {
            int64_t Row = 0;
            for (size_t J = 0; J < M; ++J) {
                Row += Alive[I * M + J];
                Count[(I + 1) * W + J + 1] = Count[I * W + J + 1] + Row;
            }
        }
        size_t Best = 0;
        int64_t BestConflicts = 0;
        bool Found = false;
        for (size_t I = 0; I < N; ++I)
            for (size_t J = 0; J < M; ++J) {
                const size_t Cell = I * M + J;
                if (!Alive[Cell])
                    continue;
                const int64_t SouthWest = Count[N * W + J + 1] - Count[I * W + J + 1];
                const int64_t NorthEast = Count[(I + 1) * W + M] - Count[(I + 1) * W + J];
                Conflicts[Cell] += SouthWest + NorthEast - 1;
                if (!Found || Conflicts[Cell] < BestConflicts) {
                    Found = true;
                    Best = Cell;
                    BestConflicts = Conflicts[Cell];
                }
            }
        ++Links;
        const size_t BI = Best / M;
        const size_t BJ = Best % M;
        for (size_t I = 0; I < N; ++I)
            for (size_t J = 0; J < M; ++J) {
                const size_t Cell = I * M + J;
                if (Alive[Cell] && ((I >= BI && J <= BJ) || (I <= BI && J >= BJ))) {
                    Alive[Cell] = 0;
                    --Candidates;
                }
            }
    }
    return Links * 200.0 / static_cast<double>(N + M);
}
