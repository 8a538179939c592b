#pragma once
// The session's channel in tests without sockets: what the session queues waits in Queue
// until the test takes it (superseding works on it as on the real queue), and every request
// queued is kept in Sent.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "session/LChannel_Unit.h"

class TFakeChannel final : public TServerChannel {
public:
    void SendWithLengthManagement(const std::string& Payload, const std::string& Id) override
    {
        Sent.push_back(Id + ";" + Payload);
        Queue.push_back(Id + ";" + Payload);
    }
    int SendQueueCount() const override { return static_cast<int>(Queue.size()); }
    std::string SendQueueEntry(int Index) const override
    {
        return InRange(Index) ? Queue[static_cast<size_t>(Index)] : std::string();
    }
    void DeleteSendQueueEntry(int Index) override
    {
        if (InRange(Index))
            Queue.erase(Queue.begin() + Index);
    }

    // Takes what is queued, as (Id, Payload), oldest first.
    std::vector<std::pair<std::string, std::string>> Take()
    {
        std::vector<std::pair<std::string, std::string>> Out;
        for (const std::string& Entry : Queue) {
            const size_t Semi = Entry.find(';');
            Out.emplace_back(Entry.substr(0, Semi), Entry.substr(Semi + 1));
        }
        Queue.clear();
        return Out;
    }

    std::vector<std::string> Sent;
    std::deque<std::string> Queue;

private:
    bool InRange(int Index) const { return Index >= 0 && Index < SendQueueCount(); }
};
