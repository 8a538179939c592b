#pragma once
// TClientCommunicator: the request/reply channel to one server over UDP. Messages are
// framed (see lFraming_Unit.h), queued, and pumped onto the socket from a 100 ms timer,
// from the socket's ready-to-send event and after every received datagram; a message queued
// on an empty queue leaves on the next pass of the event loop. Replies are reassembled (on
// the socket's reading thread when it has one, see lReplyStage_Unit.h) and handed to the
// owner's handler as (Id, Payload); a reply given up incomplete (a fragment lost) is told
// to the owner by its Id, so that it may ask again.
//
// Ownership: the socket belongs to the owner and must outlive the communicator; the
// communicator installs its own OnReceive and OnCanSend on it and removes them when it is
// destroyed. Everything runs on the GUI thread. It is the session's channel to the
// accounting server (TServerChannel).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comm/lReplyStage_Unit.h"
#include "session/LChannel_Unit.h"
#include "wire/lFraming_Unit.h"

class TDatagramSocket;
class TTimer;

// Reply handler: a plain function, as the main window gives free functions.
using TReceiveHandler = void (*)(const std::string& Id, const std::string& Payload);

class TClientCommunicator final : public TServerChannel {
public:
    // Connects Socket to (ServerAddress, ServerPort); a failure is reported and retried
    // every second. ResponseTimesFile, when not empty, is loaded now and rewritten by the
    // destructor.
    TClientCommunicator(TDatagramSocket* Socket, const std::string& ServerAddress, uint16_t ServerPort,
                        TReceiveHandler OnReceive, const std::string& ResponseTimesFile);
    ~TClientCommunicator() override;
    TClientCommunicator(const TClientCommunicator&) = delete;
    TClientCommunicator& operator=(const TClientCommunicator&) = delete;

    // Frames (Id, Payload) and queues its datagrams. An empty Id becomes ten random letters.
    void SendWithLengthManagement(const std::string& Payload, const std::string& Id) override;

    // The owner's access to the send queue (oldest first), to drop superseded requests.
    // A position out of range reads as empty text and deletes nothing.
    int SendQueueCount() const override;
    std::string SendQueueEntry(int Index) const override;
    void DeleteSendQueueEntry(int Index) override;

    // One entry per identifier answered: "Id;milliseconds", sorted case-insensitively.
    const std::vector<std::string>& ResponseTimes() const { return fResponseTimes; }
    const std::string& LastSentId() const { return fLastSentId; }

    // Timer handlers, public so that tests can run a tick without waiting for it.
    void SendTick();
    void ReconnectTick();

    // Arrivals handled in one pass of the event loop; more wait for the next pass, so that
    // the window stays responsive whatever the server's address sends.
    static constexpr size_t cMaxArrivalsPerPass = 64;

    // How long a partly received reply may go without a fragment before it is given up, in
    // milliseconds; channels made after a change use the new value (tests shorten it).
    static inline int64_t ReassemblyTimeoutMs = cReassemblyTimeoutMs;

    // The owner's view of the traffic, for following its reads (each may be empty):
    // a plain request of Id was handed whole to the socket;
    std::function<void(const std::string& Id)> OnSent;
    // a datagram arrived (Fragment: part of a longer message), before it is handled;
    std::function<void(bool Fragment)> OnDatagram;
    // the reply of Id is incomplete; Answering: told as the server's datagrams arrive (a gap,
    // another message begun), rather than after a time without any.
    std::function<void(const std::string& Id, bool Answering)> OnIncomplete;

private:
    void SendFromQueue(TDatagramSocket* Socket);
    void SocketReceive(TDatagramSocket* Socket);
    // Handles one batch of what the stage holds; the rest on the next pass.
    void HandleArrivals();
    // Handles one arrival; false when the communicator was destroyed or the socket renewed
    // meanwhile.
    bool Arrived(TReplyStage::TArrival& Arrival, uint64_t Epoch);
    void RecordResponseTime(const std::string& Id);
    void GiveUp(const std::string& Id, bool Answering);
    std::string MakeRandomId();
    void LoadResponseTimes();
    void SaveResponseTimes() const;

    std::string fServerAddress;
    uint16_t fServerPort = 0;
    TReceiveHandler fOnReceive = nullptr;
    std::string fLastSentId;
    std::deque<std::string> fSendQueue;
    std::shared_ptr<TReplyStage> fStage;
    bool fStageOnThread = false; // the socket feeds the stage; otherwise SocketReceive does
    TDatagramSocket* fSocket = nullptr;
    std::unique_ptr<TTimer> fReconnectTimer;
    std::unique_ptr<TTimer> fSendTimer;
    // Fires once on the next pass of the event loop after a message is queued on an empty queue.
    std::unique_ptr<TTimer> fKickTimer;
    // Fires once on the next pass of the event loop while arrivals wait.
    std::unique_ptr<TTimer> fDrainTimer;
    std::vector<std::string> fResponseTimes;
    std::string fResponseTimesFile;
    uint32_t fLastSendTick = 0;
    std::minstd_rand fRandom;
    // Cleared by the destructor: the reply handler may destroy this communicator.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
