#pragma once
// Payments recorded together (one amount received spread over several invoices, the lines
// of a bank statement accepted at once), followed until the server has confirmed each: the
// status line says how far each group is. The groups name the outbox's entries by their
// serials. No Qt.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class TPaymentGroups final {
public:
    // Label names the group for the user ("Règlement VIR-0042").
    void Add(const std::string& Label, const std::vector<std::uint64_t>& Serials);
    void Confirmed(std::uint64_t Serial);
    void Refused(std::uint64_t Serial);
    // The serials still in the outbox: one gone without a word was withdrawn by the user.
    void StillPending(const std::set<std::uint64_t>& Serials);

    // "Règlement VIR-0042 : 1/3 paiements confirmés" for each group under way, joined by
    // " ; "; empty when there is none.
    std::string StateText() const;
    // The groups that ended since the last call, as messages for the user; they are then forgotten.
    std::vector<std::string> TakeFinished();
    bool Empty() const { return fGroups.empty(); }

private:
    struct TGroup {
        std::string Label;
        std::set<std::uint64_t> Waiting;
        int Total = 0;
        int Confirmed = 0;
        int Refused = 0;
        int Withdrawn = 0;
    };
    static std::string Progress(const TGroup& Group);
    std::vector<TGroup> fGroups;
};
