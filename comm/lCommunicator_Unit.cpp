/*
 * Keeps a queue of framed datagrams going out and a stage of replies coming in.
 * SendWithLengthManagement fills the queue; SendFromQueue, called by the timers, the socket's
 * event and each handled arrival, sends at most one entry per call. Arrivals pass from the stage
 * through HandleArrivals to Arrived, which times the reply, calls the owner's handler and pumps
 * the queue again. fLastSentId and fLastSendTick, set on sending, tie a reply to its request. As
 * the reply handler may destroy the object, Arrived tests fAlive before it touches a member again.
 */
#include "comm/lCommunicator_Unit.h"

#include <algorithm>
#include <fstream>

#include "base/ltrace_unit.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TTimer.h"
#include "toolkit/TUdpSocket.h"

namespace {

constexpr int cReconnectIntervalMs = 1000;
// The tick alone moves at most one datagram per 100 ms, about ten a second; the other triggers are
// what empty a long queue faster.
constexpr int cSendIntervalMs = 100;
constexpr int cRandomIdLength = 10;

char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

// The string list's default order: byte order after folding ASCII letters to lower case.
bool LessNoCase(const std::string& A, const std::string& B)
{
    // Compared as unsigned, so that bytes above 127 sort after ASCII whether or not char is
    // signed.
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
        return static_cast<unsigned char>(LowerAscii(X)) < static_cast<unsigned char>(LowerAscii(Y));
    });
}

bool BeginsWithNoCase(const std::string& S, const std::string& Prefix)
{
    // The size test comes first: std::equal would otherwise read past the end of a shorter S.
    return S.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), S.begin(),
                                                   [](char X, char Y) { return LowerAscii(X) == LowerAscii(Y); });
}

} // namespace

TClientCommunicator::TClientCommunicator(TDatagramSocket* Socket, const std::string& ServerAddress, uint16_t ServerPort,
                                         TReceiveHandler OnReceive, const std::string& ResponseTimesFile)
    : fServerAddress(ServerAddress), fServerPort(ServerPort), fOnReceive(OnReceive),
      fStage(std::make_shared<TReplyStage>(ReassemblyTimeoutMs)), fSocket(Socket),
      fResponseTimesFile(ResponseTimesFile), fRandom(GetTickCount32())
{
    if (fSocket) {
        // Handlers and stage are in place before Connect, so that nothing can arrive without a
        // receiver.
        fSocket->OnReceive = [this](TDatagramSocket* S) { SocketReceive(S); };
        fSocket->OnCanSend = [this](TDatagramSocket* S) { SendFromQueue(S); };
        fStageOnThread = fSocket->SetReceiveStage(fStage);
    }
    // The queue exists from here on (a member).
    if (!fSocket || !fSocket->Connect(fServerAddress, fServerPort))
        Messenger.Error("error on connection");

    fReconnectTimer = std::make_unique<TTimer>(cReconnectIntervalMs, [this] { ReconnectTick(); });
    fSendTimer = std::make_unique<TTimer>(cSendIntervalMs, [this] { SendTick(); });
    fKickTimer = std::make_unique<TTimer>(0, [this] {
        // Disabled before the send, not after: a handler called from SendFromQueue may queue a
        // message and enable the timer again, and that must hold.
        fKickTimer->SetEnabled(false);
        SendFromQueue(nullptr);
    });
    fDrainTimer = std::make_unique<TTimer>(0, [this] {
        // Same order here, because HandleArrivals enables this timer again when more than one
        // batch waits.
        fDrainTimer->SetEnabled(false);
        HandleArrivals();
    });
    fReconnectTimer->SetEnabled(true);
    fSendTimer->SetEnabled(true);

    LoadResponseTimes();
    // RecordResponseTime searches by halves and needs this order, which the file's lines may not
    // have.
    std::stable_sort(fResponseTimes.begin(), fResponseTimes.end(), LessNoCase);
}

TClientCommunicator::~TClientCommunicator()
{
    *fAlive = false;
    // The timers' callbacks hold a bare this, so they go before the members they use.
    fDrainTimer.reset();
    fKickTimer.reset();
    fSendTimer.reset();
    fReconnectTimer.reset();
    if (fSocket) {
        fSocket->OnReceive = nullptr;
        fSocket->OnCanSend = nullptr;
        if (fStageOnThread)
            fSocket->SetReceiveStage(nullptr);
    }
    if (!fResponseTimesFile.empty())
        SaveResponseTimes();
}

void TClientCommunicator::SendWithLengthManagement(const std::string& Payload, const std::string& Id)
{
    Messenger.Trace("Envoi Requete ID", Id, "Message", Payload);
    Messenger.SetLabel(2, Id);
    if (StringManager.CountFields(Id, ';') > 1)
        Messenger.Error("TClientCommunicator.SendWithLengthManagement : Id ne doit pas contenir de point virgule");
    const std::string TheId = Id.empty() ? MakeRandomId() : Id;

    std::vector<std::string> Datagrams = FrameMessage(TheId, Payload);
    // Up to and including the chunk size a message is a single datagram, hence front() below; a
    // longer one goes out as fragments.
    if (Payload.size() <= static_cast<size_t>(cFragmentChunkSize)) {
        // Sent by the next tick, ready-to-send event or received datagram; the first one
        // on an idle channel need not wait for the tick, only for the caller to return.
        if (fSendQueue.empty() && fKickTimer)
            fKickTimer->SetEnabled(true);
        fSendQueue.push_back(std::move(Datagrams.front()));
        return;
    }
    for (std::string& D : Datagrams) {
        // Each fragment queued sends one entry from the front, which may be an older one. With 2
        // entries waiting and 3 fragments added, the 2 old ones and the first fragment leave, if
        // the socket takes them whole, and 2 fragments stay.
        fSendQueue.push_back(std::move(D));
        SendFromQueue(nullptr);
    }
}

int TClientCommunicator::SendQueueCount() const { return static_cast<int>(fSendQueue.size()); }

std::string TClientCommunicator::SendQueueEntry(int Index) const
{
    if (Index < 0 || Index >= SendQueueCount()) {
        Messenger.Error("TClientCommunicator.SendQueueEntry : position hors limites", Index);
        return {};
    }
    return fSendQueue[static_cast<size_t>(Index)];
}

void TClientCommunicator::DeleteSendQueueEntry(int Index)
{
    if (Index < 0 || Index >= SendQueueCount()) {
        Messenger.Error("TClientCommunicator.DeleteSendQueueEntry : position hors limites", Index);
        return;
    }
    fSendQueue.erase(fSendQueue.begin() + Index);
}

void TClientCommunicator::SendFromQueue(TDatagramSocket*)
{
    if (fSendQueue.empty())
        return;
    if (fSendQueue.front().empty()) {
        fSendQueue.pop_front();
        return;
    }
    // A copy, as the front entry is rewritten or removed below while its Id is still needed.
    const std::string Head = fSendQueue.front();
    int Accepted = 0;
    if (fSocket) {
        Accepted = fSocket->Send(Head);
        if (Accepted < 0) {
            Messenger.Error("echec a envoi de ", Head);
            // A failed send counts as nothing taken, so the whole entry stays at the front for the
            // next call.
            Accepted = 0;
        }
    }
    fLastSendTick = GetTickCount32();
    if (Head.size() > static_cast<size_t>(Accepted))
        fSendQueue.front() = Head.substr(static_cast<size_t>(Accepted));
    else
        fSendQueue.front().clear();
    // The first field of a fragment is the marker and not an Id, so a request sent in fragments
    // neither calls OnSent nor has its reply timed.
    fLastSentId = StringManager.GetField(Head, 1, ';');
    if (fSendQueue.front().empty()) {
        fSendQueue.pop_front();
        if (OnSent && fLastSentId != cFragmentMarker)
            OnSent(fLastSentId);
    }
}

void TClientCommunicator::SocketReceive(TDatagramSocket*)
{
    if (!fSocket)
        return;
    // Without a reading thread, this is where the stage gets its datagram, one per event.
    if (!fStageOnThread)
        fStage->Take(fSocket->Read());
    HandleArrivals();
}

void TClientCommunicator::HandleArrivals()
{
    // The epoch is read before collecting, so that Arrived can tell whether the socket was renewed
    // since. On false, the rest of the batch is dropped, and no member is touched, as the object
    // may be gone.
    const uint64_t Epoch = fStage->Epoch();
    std::deque<TReplyStage::TArrival> Arrivals = fStage->Collect(cMaxArrivalsPerPass);
    for (TReplyStage::TArrival& Arrival : Arrivals)
        if (!Arrived(Arrival, Epoch))
            return;
    if (fDrainTimer && fStage->Waiting())
        fDrainTimer->SetEnabled(true);
}

bool TClientCommunicator::Arrived(TReplyStage::TArrival& Arrival, uint64_t Epoch)
{
    // A handler may destroy this communicator, or renew the socket: what came on the old
    // one and is not handled yet then goes with it.
    const std::shared_ptr<bool> Alive = fAlive;
    if (OnDatagram) {
        OnDatagram(Arrival.Fragment);
        if (!*Alive)
            return false;
    }
    TReassemblyResult& Result = Arrival.Result;
    if (Result.Abandoned) {
        GiveUp(*Result.Abandoned, true);
        if (!*Alive)
            return false;
    }
    if (Result.Gap) {
        GiveUp(*Result.Gap, true);
        if (!*Alive)
            return false;
    }
    if (Result.Status == TReassemblyStatus::Ignored && Result.Malformed)
        Messenger.Error("TClientCommunicator.SocketReceive : fragment ignore :", Result.Why, Result.Header);
    if (Result.Status == TReassemblyStatus::Complete) {
        // Recorded before the handler runs: the handler may send a new request, which would
        // overwrite fLastSentId and fLastSendTick.
        if (Result.Id == fLastSentId)
            RecordResponseTime(Result.Id);
        if (fOnReceive) {
            fOnReceive(Result.Id, Result.Payload);
            if (!*Alive)
                return false;
        }
    }
    // Each received datagram lets the next queued one go.
    SendFromQueue(nullptr);
    return fStage->Epoch() == Epoch;
}

void TClientCommunicator::GiveUp(const std::string& Id, bool Answering)
{
    Messenger.Error("TClientCommunicator : reponse incomplete abandonnee :", Id);
    if (OnIncomplete)
        OnIncomplete(Id, Answering);
}

void TClientCommunicator::RecordResponseTime(const std::string& Id)
{
    // Unsigned subtraction stays right when the tick count wraps: sent at 4294967290 and answered
    // at 10 gives 16 ms.
    const uint32_t Elapsed = GetTickCount32() - fLastSendTick;
    // The entry of Id begins with "Id;": looking for that, rather than Id alone, keeps an Id
    // that is the beginning of another (GRILLE, GRILLEFACTURES) from taking its entry.
    const std::string Key = Id + ";";
    // Entries that begin with Key, case aside, lie together from here on. For "GRILLE;" the search
    // stops before "GRILLEFACTURES;80", since ';' sorts before 'f'.
    auto It = std::lower_bound(fResponseTimes.begin(), fResponseTimes.end(), Key, LessNoCase);
    for (; It != fResponseTimes.end() && BeginsWithNoCase(*It, Key); ++It) {
        if (StringManager.BeginsWith(*It, Key)) {
            fResponseTimes.erase(It);
            break;
        }
    }
    std::string Entry = Key + std::to_string(Elapsed);
    // The new time may sort elsewhere than the old one, so the place is searched again to keep the
    // list in order.
    const auto At = std::upper_bound(fResponseTimes.begin(), fResponseTimes.end(), Entry, LessNoCase);
    fResponseTimes.insert(At, std::move(Entry));
}

void TClientCommunicator::SendTick()
{
    Messenger.Tick();
    Messenger.SetLabel(1, "taille buffer :", SendQueueCount());
    // Runs on a timer because a reply whose fragments have simply stopped brings no arrival to
    // report it.
    if (const std::optional<std::string> Expired = fStage->Expire(ChannelClockMs()))
        GiveUp(*Expired, false);
    if (!fSendQueue.empty())
        SendFromQueue(nullptr);
}

void TClientCommunicator::ReconnectTick()
{
    // A failed attempt needs no handling here, as the next tick finds the socket still unconnected
    // and tries again.
    if (fSocket && !fSocket->Connected())
        fSocket->Connect(fServerAddress, fServerPort);
}

std::string TClientCommunicator::MakeRandomId()
{
    // 25 letters, A to Y.
    std::uniform_int_distribution<int> Letter(0, 24);
    std::string Id;
    // Letters only, so the Id can't contain the ';' that separates fields; ten of them give 25^10,
    // about 95 million million, combinations.
    for (int I = 0; I < cRandomIdLength; ++I)
        Id += static_cast<char>('A' + Letter(fRandom));
    return Id;
}

void TClientCommunicator::LoadResponseTimes()
{
    if (fResponseTimesFile.empty())
        return;
    std::ifstream In(fResponseTimesFile, std::ios::binary);
    if (!In)
        return;
    std::string Line;
    while (std::getline(In, Line)) {
        // The file is read in binary mode, so the '\r' of a CRLF line end would otherwise stay in
        // the entry.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        fResponseTimes.push_back(Line);
    }
}

void TClientCommunicator::SaveResponseTimes() const
{
    // Rewritten whole from the list, which already includes the entries loaded at the start.
    std::ofstream Out(fResponseTimesFile, std::ios::binary | std::ios::trunc);
    for (const std::string& Entry : fResponseTimes)
        Out << Entry << '\n';
}
