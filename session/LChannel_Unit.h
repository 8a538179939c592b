#pragma once
// TServerChannel: what the session needs of a channel to the accounting server. The
// client's UDP channel (comm/) implements it; tests put a fake one in its place, so that
// they drive the session's own send path.
#include <string>

class TServerChannel {
public:
    virtual ~TServerChannel() = default;

    // Frames (Id, Payload) and queues it for the server.
    virtual void SendWithLengthManagement(const std::string& Payload, const std::string& Id) = 0;

    // The send queue, oldest first, each entry "Id;Payload" (or a fragment of a longer
    // message, "partiel;..."), so that a request still waiting can be superseded. A
    // position out of range reads as empty text and deletes nothing.
    virtual int SendQueueCount() const = 0;
    virtual std::string SendQueueEntry(int Index) const = 0;
    virtual void DeleteSendQueueEntry(int Index) = 0;

protected:
    TServerChannel() = default;
    TServerChannel(const TServerChannel&) = default;
    TServerChannel& operator=(const TServerChannel&) = default;
};
