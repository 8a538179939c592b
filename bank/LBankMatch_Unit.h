#pragma once
// What to do with each credit of a statement: the invoices named in its reference text, or
// else the customer whose name is closest to the payer's, with an allocation and a
// confidence. The data comes from the caller (the client asks the server, the tests give it
// directly); nothing here goes to the network.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bank/LAllocation_Unit.h"
#include "bank/LBankStatement_Unit.h"

namespace Bank {

struct TCustomerEntry {
    std::string fCode;
    std::string fName;
};

struct TLookups {
    // An invoice by its number (customer, date, what remains due), nothing when unknown.
    std::function<std::optional<TOpenInvoice>(const std::string& Number)> fInvoice;
    // The followed invoices of a customer.
    std::function<std::vector<TOpenInvoice>(const std::string& CustomerCode)> fCustomerInvoices;
    std::vector<TCustomerEntry> fCustomers;
};

enum class TConfidence {
    None,
    ToCheck,
    Probable,
    Sure
};
// "sûr", "probable", "à vérifier", or "" for no proposal.
const char* ConfidenceWord(TConfidence Confidence);

enum class TProposalKind {
    Nothing,         // no candidate good enough
    Debit,           // money going out: never proposed
    AlreadyRecorded, // its key is in a recorded payment's note
    Invoices,        // invoice numbers in the reference text
    Customer         // the payer's name
};

struct TProposal {
    TProposalKind fKind = TProposalKind::Nothing;
    TConfidence fConfidence = TConfidence::None;
    std::string fCustomerCode;
    TAllocation fAllocation;
    double fNameScore = 0; // the best name's similarity, for the name proposals
};

// Invoice numbers written in a text, in order of appearance and each once: "FA12345",
// "fa 12345", "FA-12345" and a bare "12345" all give "FA12345". Bare flags which ones were
// written without "FA".
std::vector<std::string> InvoiceNumbersIn(std::string_view Text, std::vector<bool>* Bare = nullptr);

// The note of a payment recorded from a bank line: the key first, so that a note cut short
// still carries it, then the bank's reference.
std::string NoteForLine(const TBankLine& Line);

class TMatcher final {
public:
    explicit TMatcher(TLookups Lookups);

    // The notes of the payments already recorded: lines whose key appears in one of them
    // are recognised and proposed nothing.
    void SetRecordedNotes(const std::vector<std::string>& Notes);
    bool IsRecorded(const TBankLine& Line) const { return fRecorded.count(Line.fKey) > 0; }

    TProposal Propose(const TBankLine& Line) const;

    // The customer whose name is closest to Name (accent- and case-blind), its score and
    // the next best score; nothing when there are no customers or Name is empty.
    struct TNameMatch {
        size_t fIndex = 0;
        double fScore = 0;
        double fRunnerUp = 0;
    };
    std::optional<TNameMatch> ClosestCustomer(const std::string& Name) const;

private:
    TProposal ByInvoices(const TBankLine& Line, const std::vector<std::string>& Numbers,
                         const std::vector<bool>& Bare) const;
    TProposal ByName(const TBankLine& Line) const;
    // Customers whose score cannot reach Floor are passed over unscored; when none can,
    // the match has a score of 0. A floor of 0 gives the exact best and runner-up.
    TNameMatch SearchClosest(const std::string& Folded, double Floor) const;
    // The closest customer as far as a proposal needs it: exact from kDecisionFloor up
    // (a lower score, as best or as runner-up, changes no confidence).
    std::optional<TNameMatch> ClosestForProposal(const std::string& Name) const;

    TLookups fLookups;
    std::vector<std::string> fFoldedNames;
    std::vector<std::array<std::uint8_t, 256>> fNameLetters; // byte counts, for the bound
    std::set<std::string> fRecorded;
    mutable std::map<std::string, TNameMatch> fNameCache; // by folded payer name
    mutable std::map<std::string, TNameMatch> fProposalCache;
};

} // namespace Bank
