/*
 * Follows batches of serials until none is left waiting. A serial leaves a group's Waiting by
 * being confirmed, refused or missing from what StillPending is given, and each way raises its own
 * counter, so the three counters plus Waiting.size() stay equal to Total. An empty Waiting means
 * finished: StateText skips the group, TakeFinished reports and drops it.
 */
#include "session/LPaymentGroup_Unit.h"

#include <algorithm>

void TPaymentGroups::Add(const std::string& Label, const std::vector<std::uint64_t>& Serials)
{
    // With nothing to wait for, the group would be finished at once and reported as "0/0".
    if (Serials.empty())
        return;
    TGroup Group;
    Group.Label = Label;
    Group.Waiting.insert(Serials.begin(), Serials.end());
    // Counted from the set, so a repeated serial counts once: {7, 7, 9} gives 2.
    Group.Total = static_cast<int>(Group.Waiting.size());
    fGroups.push_back(std::move(Group));
}

void TPaymentGroups::Confirmed(std::uint64_t Serial)
{
    for (TGroup& Group : fGroups)
        if (Group.Waiting.erase(Serial) > 0)
            ++Group.Confirmed;
}

void TPaymentGroups::Refused(std::uint64_t Serial)
{
    for (TGroup& Group : fGroups)
        if (Group.Waiting.erase(Serial) > 0)
            ++Group.Refused;
}

void TPaymentGroups::StillPending(const std::set<std::uint64_t>& Serials)
{
    // Confirmed or Refused must be called before a settled serial goes missing here, or it counts
    // as withdrawn.
    for (TGroup& Group : fGroups)
        Group.Withdrawn +=
            static_cast<int>(std::erase_if(Group.Waiting, [&](std::uint64_t S) { return !Serials.contains(S); }));
}

std::string TPaymentGroups::Progress(const TGroup& Group)
{
    std::string Text = Group.Label + " : " + std::to_string(Group.Confirmed) + "/" + std::to_string(Group.Total) +
                       (Group.Total == 1 ? " paiement confirmé" : " paiements confirmés");
    if (Group.Refused > 0)
        Text += ", " + std::to_string(Group.Refused) + (Group.Refused == 1 ? " refusé" : " refusés");
    if (Group.Withdrawn > 0)
        Text += ", " + std::to_string(Group.Withdrawn) + (Group.Withdrawn == 1 ? " retiré" : " retirés");
    return Text;
}

std::string TPaymentGroups::StateText() const
{
    std::string Text;
    for (const TGroup& Group : fGroups)
        if (!Group.Waiting.empty())
            Text += (Text.empty() ? "" : " ; ") + Progress(Group);
    return Text;
}

std::vector<std::string> TPaymentGroups::TakeFinished()
{
    std::vector<std::string> Messages;
    for (const TGroup& Group : fGroups)
        if (Group.Waiting.empty())
            Messages.push_back(Progress(Group));
    std::erase_if(fGroups, [](const TGroup& Group) { return Group.Waiting.empty(); });
    return Messages;
}
