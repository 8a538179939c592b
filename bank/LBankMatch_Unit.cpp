/*
 * Turns one statement line into a proposal. A debit or an already recorded line stops at once;
 * otherwise the invoice numbers in the reference text are tried, and the payer's name decides only
 * when none of them is known. The name search puts cheap upper bounds before the costly similarity
 * and keeps its answers in two caches, one exact and one exact only from the decision floor up.
 * Those caches change inside const methods without a lock, so calls on one matcher must not
 * overlap between threads. SetRecordedNotes has to come before Propose for recorded lines to be
 * recognised.
 */
#include "bank/LBankMatch_Unit.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "bank/LBankPattern_Unit.h"
#include "text/LDisplayText_unit.h"
#include "text/LString_Manager_unit.h"

namespace Bank {

namespace {

// Name scores (0 to 100, the similarity of the flat-file table on folded names): a name
// proposal needs a clear best, since most customers' names share words ("PHARMACIE DU").
constexpr double kProbableScore = 85;
// Scores of 90 and 84 leave a margin of 6: too close for probable, but enough for "à vérifier".
constexpr double kProbableMargin = 8;
constexpr double kToCheckScore = 70;
constexpr double kToCheckMargin = 3;
// Below this, a score decides nothing: a best under kToCheckScore proposes nothing, and a
// runner-up matters only within a margin of a best that proposes.
constexpr double kDecisionFloor = kToCheckScore - kToCheckMargin;
// The floor is 70 - 3 = 67. A runner-up spoils a probable best of 85 only above 77, so names
// passed over below 67 cannot change a confidence.
static_assert(kProbableScore - kProbableMargin >= kDecisionFloor);

std::array<std::uint8_t, 256> Letters(const std::string& Text)
{
    std::array<std::uint8_t, 256> Counts{};
    // Read as unsigned so that bytes from 128 up index the table correctly; the cap keeps a count
    // from wrapping back to 0.
    for (unsigned char C : Text)
        if (Counts[C] < 255)
            ++Counts[C];
    return Counts;
}

// The similarity cannot exceed these: its links pair equal bytes, each used once (the
// common bytes) and never crossing (a common subsequence). Both are far cheaper than it.
double ScoreBound(const std::string& Mine, const std::array<std::uint8_t, 256>& A, const std::string& Distinct,
                  const std::string& Theirs, const std::array<std::uint8_t, 256>& B)
{
    const size_t Sizes = Mine.size() + Theirs.size();
    if (Sizes == 0)
        return 100;
    int Common = 0;
    // Bytes absent from Mine have a zero count in A and would add nothing, so the distinct ones
    // are enough.
    for (unsigned char C : Distinct)
        Common += std::min(A[C], B[C]);
    // "MARTIN" and "MARTINE" share 6 bytes out of 13 in all: 6 * 200 / 13 gives a bound of about
    // 92.3.
    return Common * 200.0 / static_cast<double>(Sizes);
}

double SubsequenceBound(const std::string& Mine, const std::string& Theirs, std::vector<int>& Row)
{
    const size_t Sizes = Mine.size() + Theirs.size();
    if (Sizes == 0)
        return 100;
    // One row is enough: Row[J + 1] holds the longest common subsequence of the bytes of Mine read
    // so far and the first J + 1 bytes of Theirs.
    Row.assign(Theirs.size() + 1, 0);
    for (char C : Mine) {
        // Keeps the previous row's value at J, which the loop has already overwritten when the
        // next column needs it.
        int Diagonal = 0;
        for (size_t J = 0; J < Theirs.size(); ++J) {
            const int Above = Row[J + 1];
            Row[J + 1] = C == Theirs[J] ? Diagonal + 1 : std::max(Above, Row[J]);
            Diagonal = Above;
        }
    }
    // Order makes this tighter than the byte counts: "ABC" and "CAB" share 3 bytes but a
    // subsequence of only 2, so the bound is 66.7 instead of 100.
    return Row.back() * 200.0 / static_cast<double>(Sizes);
}

// The same bound for a name of at most 64 bytes, a bit per byte of it (Hyyrö's
// bit-parallel longest common subsequence): Masks[c] has bit i set where Mine[i] == c.
double SubsequenceBoundBits(size_t MineSize, const std::array<std::uint64_t, 256>& Masks, const std::string& Theirs)
{
    const size_t Sizes = MineSize + Theirs.size();
    if (Sizes == 0)
        return 100;
    // Shifting a 64-bit value by 64 is undefined, so a full-length name gets its mask separately.
    const std::uint64_t All = MineSize == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << MineSize) - 1;
    std::uint64_t V = All;
    for (unsigned char C : Theirs) {
        const std::uint64_t U = V & Masks[C];
        // Each zero bit in V stands for one byte of the common subsequence. For "AB" against "B",
        // V = 11 and U = 10 in binary; the sum 101 or the difference 01, masked to two bits,
        // leaves 01: one zero, so a length of 1. The mask drops the carry out of the top.
        V = ((V + U) | (V - U)) & All;
    }
    const int Common = static_cast<int>(MineSize) - std::popcount(V);
    return Common * 200.0 / static_cast<double>(Sizes);
}

std::string Cut(const std::string& Text)
{
    // Both sides go through this cut, so bounds, scores and cache keys all work on the same bytes.
    // Names that differ only past the limit count as equal.
    return Text.size() > TStringManager::kSimilarityMaxLength ? Text.substr(0, TStringManager::kSimilarityMaxLength)
                                                              : Text;
}

} // namespace

const char* ConfidenceWord(TConfidence Confidence)
{
    switch (Confidence) {
    case TConfidence::Sure: return "sûr";
    case TConfidence::Probable: return "probable";
    case TConfidence::ToCheck: return "à vérifier";
    case TConfidence::None: break;
    }
    return "";
}

std::vector<std::string> InvoiceNumbersIn(std::string_view Text, std::vector<bool>* Bare)
{
    // The number may not touch another letter or digit, so "REF12345" gives nothing, nor does a
    // run of fewer than five digits.
    static const TPattern Candidate(R"((?<![A-Za-z0-9])(?:(FA)[ \-]?)?([0-9]{5,})(?![A-Za-z0-9]))", true);
    std::vector<std::string> Numbers;
    const auto Prefixes = Candidate.FindAll(Text, 0);
    for (const std::string& Whole : Prefixes) {
        // FindAll returns only text, so each match is matched again by itself to split the prefix
        // from the digits.
        const auto Parts = Candidate.Groups(Whole);
        if (!Parts)
            continue;
        const std::string Number = "FA" + (*Parts)[2];
        // A repeated number keeps its first place and its first flag: "12345 FA12345" gives one
        // number, marked bare.
        if (!StringManager.IsInvoiceNumber(Number) ||
            std::find(Numbers.begin(), Numbers.end(), Number) != Numbers.end())
            continue;
        Numbers.push_back(Number);
        // Flags are appended, never cleared: pass an empty vector, or the flags no longer line up
        // with the numbers that ByInvoices reads by the same index.
        if (Bare)
            Bare->push_back((*Parts)[1].empty());
    }
    return Numbers;
}

std::string NoteForLine(const TBankLine& Line)
{
    std::string Note = Line.fKey;
    const std::string& Reference = Line.fBankReference.empty() ? Line.fReference : Line.fBankReference;
    if (!Reference.empty())
        Note += " " + Reference.substr(0, 60);
    return Note;
}

TMatcher::TMatcher(TLookups Lookups) : fLookups(std::move(Lookups))
{
    // Both lists keep the order of fCustomers, because SearchClosest returns an index that ByName
    // uses in fCustomers. The customers must not change after this.
    for (const TCustomerEntry& Customer : fLookups.fCustomers) {
        fFoldedNames.push_back(Cut(FoldForSearch(Customer.fName)));
        fNameLetters.push_back(Letters(fFoldedNames.back()));
    }
}

void TMatcher::SetRecordedNotes(const std::vector<std::string>& Notes)
{
    // The new notes replace the earlier set, so the caller passes the complete list each time.
    fRecorded.clear();
    for (const std::string& Note : Notes)
        for (std::string& Key : KeysInText(Note))
            fRecorded.insert(std::move(Key));
}

std::optional<TMatcher::TNameMatch> TMatcher::ClosestCustomer(const std::string& Name) const
{
    const std::string Folded = Cut(Trim(FoldForSearch(Name)));
    if (Folded.empty() || fFoldedNames.empty())
        return std::nullopt;
    // A statement names the same payers again and again.
    if (const auto Known = fNameCache.find(Folded); Known != fNameCache.end())
        return Known->second;
    // A floor of 0 makes this exact, so ClosestForProposal may reuse it. The reverse does not
    // hold, hence the separate caches.
    const TNameMatch Found = SearchClosest(Folded, 0);
    fNameCache.emplace(Folded, Found);
    return Found;
}

std::optional<TMatcher::TNameMatch> TMatcher::ClosestForProposal(const std::string& Name) const
{
    const std::string Folded = Cut(Trim(FoldForSearch(Name)));
    if (Folded.empty() || fFoldedNames.empty())
        return std::nullopt;
    if (const auto Known = fNameCache.find(Folded); Known != fNameCache.end())
        return Known->second;
    if (const auto Known = fProposalCache.find(Folded); Known != fProposalCache.end())
        return Known->second;
    const TNameMatch Found = SearchClosest(Folded, kDecisionFloor);
    fProposalCache.emplace(Folded, Found);
    return Found;
}

TMatcher::TNameMatch TMatcher::SearchClosest(const std::string& Folded, double Floor) const
{
    const auto Mine = Letters(Folded);
    std::string Distinct;
    for (size_t C = 0; C < 256; ++C)
        if (Mine[C])
            Distinct += static_cast<char>(C);
    // The exact similarity is costly: customers are taken best bound first, and once the
    // bound falls below the second best score nothing further can change the answer.
    // With a floor, most names are out on their byte counts alone: only the others are sorted.
    std::vector<std::pair<double, size_t>> Bounds;
    Bounds.reserve(Floor > 0 ? 64 : fFoldedNames.size());
    for (size_t K = 0; K < fFoldedNames.size(); ++K) {
        // Every link takes one byte of the shorter name.
        const size_t Shorter = std::min(Folded.size(), fFoldedNames[K].size());
        // With a floor of 67, lengths 5 and 20 are out: 5 * 200 = 1000 is less than 67 * 25 =
        // 1675.
        if (Floor > 0 && Shorter * 200.0 < Floor * static_cast<double>(Folded.size() + fFoldedNames[K].size()))
            continue;
        const double Bound = ScoreBound(Folded, Mine, Distinct, fFoldedNames[K], fNameLetters[K]);
        if (Bound >= Floor)
            Bounds.emplace_back(Bound, K);
    }
    // Equal bounds stay in customer order, which keeps the result the same from run to run.
    std::stable_sort(Bounds.begin(), Bounds.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
    TNameMatch Best;
    bool Any = false;
    std::vector<int> Row;
    const bool Bits = Folded.size() <= 64;
    std::array<std::uint64_t, 256> Masks{};
    if (Bits)
        for (size_t I = 0; I < Folded.size(); ++I)
            Masks[static_cast<unsigned char>(Folded[I])] |= std::uint64_t(1) << I;
    for (const auto& [Bound, K] : Bounds) {
        // Bounds only go down from here, so no later customer can reach even second place. Until a
        // second score is in, the runner-up is 0 and the loop goes on.
        if (Any && Bound < Best.fRunnerUp)
            break;
        // A score below this changes neither best nor runner-up. With no floor, the first customer
        // is scored without this test, so the index returned belongs to a scored customer.
        const double Needed = std::max(Floor, Any ? Best.fRunnerUp : 0.0);
        if ((Any || Floor > 0) && (Bits ? SubsequenceBoundBits(Folded.size(), Masks, fFoldedNames[K])
                                        : SubsequenceBound(Folded, fFoldedNames[K], Row)) < Needed)
            continue;
        const double Score = StringManager.Similarity(Folded, fFoldedNames[K]);
        // Scores of 80, 92 and 85 in turn leave 92 as best and 85 as runner-up. A tie with the
        // best becomes the runner-up, so two customers of the same name leave a margin of 0 and no
        // proposal.
        if (!Any || Score > Best.fScore) {
            Best.fRunnerUp = Any ? Best.fScore : 0;
            Best.fScore = Score;
            Best.fIndex = K;
            Any = true;
        } else if (Score > Best.fRunnerUp) {
            Best.fRunnerUp = Score;
        }
    }
    return Best;
}

TProposal TMatcher::Propose(const TBankLine& Line) const
{
    TProposal Proposal;
    if (!Line.fCredit) {
        Proposal.fKind = TProposalKind::Debit;
        return Proposal;
    }
    if (IsRecorded(Line)) {
        Proposal.fKind = TProposalKind::AlreadyRecorded;
        return Proposal;
    }
    std::vector<bool> Bare;
    const auto Numbers = InvoiceNumbersIn(Line.fReference, &Bare);
    if (!Numbers.empty()) {
        TProposal Found = ByInvoices(Line, Numbers, Bare);
        // Digits that match no known invoice come back as Nothing and do not keep the name from
        // being tried.
        if (Found.fKind == TProposalKind::Invoices)
            return Found;
    }
    return ByName(Line);
}

TProposal TMatcher::ByInvoices(const TBankLine& Line, const std::vector<std::string>& Numbers,
                               const std::vector<bool>& Bare) const
{
    TProposal Proposal;
    std::vector<TOpenInvoice> Known;
    bool AnyBare = false, AnyUnknownWithPrefix = false;
    for (size_t K = 0; K < Numbers.size(); ++K) {
        std::optional<TOpenInvoice> Invoice = fLookups.fInvoice ? fLookups.fInvoice(Numbers[K]) : std::nullopt;
        if (Invoice) {
            Known.push_back(std::move(*Invoice));
            // A bare number that is unknown may be anything and is ignored, while an unknown one
            // written with "FA" lowers the confidence below.
            AnyBare = AnyBare || Bare[K];
        } else if (!Bare[K]) {
            AnyUnknownWithPrefix = true;
        }
    }
    if (Known.empty())
        return Proposal;
    Proposal.fKind = TProposalKind::Invoices;
    Proposal.fCustomerCode = Known.front().fCustomerCode;
    Proposal.fAllocation = AllocateInOrder(Line.fAmountCents, Known);
    const bool OneCustomer = std::all_of(Known.begin(), Known.end(), [&](const TOpenInvoice& Invoice) {
        return Invoice.fCustomerCode == Proposal.fCustomerCode;
    });
    std::int64_t Due = 0;
    for (const TAllocationLine& Allocated : Proposal.fAllocation.fLines)
        Due += Allocated.fDueCents;
    // Lines due 10000 and 5000 against a credit of 15000, with no rest, are sure if all had "FA"
    // and probable if one was bare. Against 12000, still with no rest, each case drops one step.
    if (!OneCustomer || AnyUnknownWithPrefix || Proposal.fAllocation.RestCents() != 0)
        Proposal.fConfidence = TConfidence::ToCheck;
    else if (Due == Line.fAmountCents)
        Proposal.fConfidence = AnyBare ? TConfidence::Probable : TConfidence::Sure;
    else
        Proposal.fConfidence = AnyBare ? TConfidence::ToCheck : TConfidence::Probable;
    return Proposal;
}

TProposal TMatcher::ByName(const TBankLine& Line) const
{
    TProposal Proposal;
    const auto Match = ClosestForProposal(Line.fPayerName);
    if (!Match)
        return Proposal;
    // Filled in even when nothing is proposed. Under kDecisionFloor it may be 0 or not the true
    // best, since the search passes over names there.
    Proposal.fNameScore = Match->fScore;
    const double Margin = Match->fScore - Match->fRunnerUp;
    // A name alone never gives more than Probable.
    TConfidence Confidence = TConfidence::None;
    if (Match->fScore >= kProbableScore && Margin >= kProbableMargin)
        Confidence = TConfidence::Probable;
    else if (Match->fScore >= kToCheckScore && Margin >= kToCheckMargin)
        Confidence = TConfidence::ToCheck;
    if (Confidence == TConfidence::None)
        return Proposal;
    const TCustomerEntry& Customer = fLookups.fCustomers[Match->fIndex];
    Proposal.fKind = TProposalKind::Customer;
    Proposal.fCustomerCode = Customer.fCode;
    std::vector<TOpenInvoice> Invoices =
        fLookups.fCustomerInvoices ? fLookups.fCustomerInvoices(Customer.fCode) : std::vector<TOpenInvoice>();
    // Invoices with nothing left to pay must not take part in the allocation.
    std::erase_if(Invoices, [](const TOpenInvoice& Invoice) { return Invoice.fRemainingCents <= 0; });
    Proposal.fAllocation = AllocateOldestFirst(Line.fAmountCents, std::move(Invoices));
    // Money that finds no open invoice is for the user to look at.
    if (Proposal.fAllocation.RestCents() != 0)
        Confidence = TConfidence::ToCheck;
    Proposal.fConfidence = Confidence;
    return Proposal;
}

} // namespace Bank
