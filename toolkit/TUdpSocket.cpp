#include "toolkit/TUdpSocket.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include "toolkit/TControls.h"

namespace {

// How often a refused send checks whether the socket can take data again, in ms.
constexpr int cWritableCheckMs = 5;

} // namespace

// The reading thread of one socket, and the queue it fills. The thread only reads the
// descriptor and the queue; it ends before the socket is closed.
struct TUdpSocket::TDrain {
    int Fd = -1;
    std::shared_ptr<TReceiveStage> Stage; // none: datagrams are queued as they are
    int Wake[2] = {-1, -1};               // a byte written to Wake[1] ends the thread
    std::mutex Mutex;
    std::deque<std::string> Queue;
    std::size_t QueuedBytes = 0;
    bool Posted = false; // a delivery is on its way to the GUI thread
    std::atomic<std::uint64_t> Dropped{0};
    std::thread Thread;

    ~TDrain()
    {
        for (int End : Wake)
            if (End >= 0)
                ::close(End);
    }

    // Reads until woken; Post asks the GUI thread to take the queue.
    void Run(const std::function<void()>& Post)
    {
        static constexpr std::size_t cMaxDatagram = 65536;
        std::string Buffer(cMaxDatagram, '\0');
        for (;;) {
            pollfd Polls[2] = {{Fd, POLLIN, 0}, {Wake[0], POLLIN, 0}};
            if (::poll(Polls, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (Polls[1].revents != 0 || (Polls[0].revents & POLLNVAL))
                return;
            if (Stage) {
                TakeWaiting(Buffer, Post);
                continue;
            }
            std::deque<std::string> Batch;
            // Everything waiting, a bounded batch at a time so that the GUI thread gets the
            // first fragments while the last ones still arrive.
            while (Batch.size() < 256) {
                const ssize_t Got = ::recv(Fd, Buffer.data(), Buffer.size(), MSG_DONTWAIT);
                if (Got < 0) {
                    if (errno == EINTR)
                        continue;
                    // EAGAIN: nothing more. Anything else (a refused port reported by the
                    // system) is consumed by this read and said by the silence that follows.
                    break;
                }
                Batch.emplace_back(Buffer.data(), static_cast<std::size_t>(Got));
            }
            if (Batch.empty())
                continue;
            bool Notify = false;
            {
                std::lock_guard<std::mutex> Lock(Mutex);
                for (std::string& Datagram : Batch) {
                    if (QueuedBytes + Datagram.size() > cMaxQueuedBytes) {
                        Dropped.fetch_add(1, std::memory_order_relaxed);
                        continue;
                    }
                    QueuedBytes += Datagram.size();
                    Queue.push_back(std::move(Datagram));
                }
                if (!Posted && !Queue.empty()) {
                    Posted = true;
                    Notify = true;
                }
            }
            if (Notify)
                Post();
        }
    }

    // What is waiting (a bounded batch, so that a flood still lets the thread see its wake),
    // through the stage, straight from the read buffer; the GUI thread is asked to collect
    // as soon as the stage has something for it.
    void TakeWaiting(std::string& Buffer, const std::function<void()>& Post)
    {
        for (int N = 0; N < 256; ++N) {
            const ssize_t Got = ::recv(Fd, Buffer.data(), Buffer.size(), MSG_DONTWAIT);
            if (Got < 0) {
                if (errno == EINTR)
                    continue;
                return; // as above: EAGAIN, or an error the silence that follows says
            }
            if (!Stage->Take(std::string_view(Buffer.data(), static_cast<std::size_t>(Got))))
                continue;
            bool Notify = false;
            {
                std::lock_guard<std::mutex> Lock(Mutex);
                Notify = !std::exchange(Posted, true);
            }
            if (Notify)
                Post();
        }
    }
};

TUdpSocket::TUdpSocket(QObject* Parent) : QObject(Parent)
{
    fWritableWatch = new QTimer(this);
    fWritableWatch->setInterval(cWritableCheckMs);
    connect(fWritableWatch, &QTimer::timeout, this, &TUdpSocket::CheckWritable);
}

TUdpSocket::~TUdpSocket() { Disconnect(); }

bool TUdpSocket::Connect(const std::string& Address, uint16_t Port)
{
    Disconnect();
    if (Address.empty())
        return false;
    auto* Socket = new QUdpSocket(this);
    fSocket = Socket;
    connect(Socket, &QUdpSocket::connected, this, [this, Socket] {
        if (Socket == fSocket && !fInConnect)
            PeerReady();
    });
    // A numeric address connects at once; a host name is looked up in the background
    // (QHostInfo), so the window never waits on a name server.
    fInConnect = true;
    Socket->connectToHost(ToQString(Address), Port, QIODevice::ReadWrite);
    fInConnect = false;
    if (Socket->state() == QAbstractSocket::ConnectedState)
        ApplyOptions();
    return Connected();
}

bool TUdpSocket::Connected() const
{
    if (!fSocket)
        return false;
    const QAbstractSocket::SocketState State = fSocket->state();
    return State == QAbstractSocket::ConnectedState || State == QAbstractSocket::HostLookupState ||
           State == QAbstractSocket::ConnectingState;
}

int TUdpSocket::Send(const std::string& Text)
{
    if (!fSocket || fSocket->state() != QAbstractSocket::ConnectedState)
        return 0;
    const qint64 Written = fSocket->write(Text.data(), static_cast<qint64>(Text.size()));
    if (Written < 0)
        return -1;
    if (Written == 0 && !Text.empty())
        WatchWritable();
    return static_cast<int>(Written);
}

std::string TUdpSocket::Read() { return fCurrent; }

bool TUdpSocket::SetReceiveStage(const std::shared_ptr<TReceiveStage>& Stage)
{
    // The running thread keeps the stage it was given: it ends, and the next one takes the
    // new stage.
    const bool Running = fDrain != nullptr;
    StopDrain();
    fStage = Stage;
    if (Running)
        StartDrain();
    return true;
}

void TUdpSocket::Disconnect()
{
    fWritableWatch->stop();
    // The thread ends before the descriptor it reads is closed (and perhaps reused).
    StopDrain();
    if (!fSocket)
        return;
    if (fStage)
        fStage->Discard();
    QUdpSocket* Old = fSocket;
    fSocket = nullptr;
    disconnect(Old, nullptr, this, nullptr);
    Old->abort();
    // Connect may run inside this socket's own readyRead: delete it once that is over.
    Old->deleteLater();
}

uint16_t TUdpSocket::LocalPort() const { return fSocket ? fSocket->localPort() : 0; }

int TUdpSocket::ReceiveBufferSize() const
{
    return fSocket ? fSocket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() : 0;
}

std::uint64_t TUdpSocket::Dropped() const
{
    return fDroppedBefore + (fDrain ? fDrain->Dropped.load(std::memory_order_relaxed) : 0);
}

void TUdpSocket::StartDrain()
{
    StopDrain();
    if (!fSocket || fSocket->socketDescriptor() < 0)
        return;
    auto Drain = std::make_unique<TDrain>();
    Drain->Fd = static_cast<int>(fSocket->socketDescriptor());
    Drain->Stage = fStage;
    if (::pipe2(Drain->Wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    const std::uint64_t Generation = ++fGeneration;
    // Queued to this object: Qt drops it when the object is gone (the destructor ends the
    // thread first, so that no call is queued past it).
    Drain->Thread = std::thread([Raw = Drain.get(), this, Generation] {
        Raw->Run([this, Generation] {
            QMetaObject::invokeMethod(
                this, [this, Generation] { Deliver(Generation); }, Qt::QueuedConnection);
        });
    });
    fDrain = std::move(Drain);
}

void TUdpSocket::StopDrain()
{
    if (!fDrain)
        return;
    ++fGeneration;
    const char Byte = 0;
    [[maybe_unused]] const ssize_t Written = ::write(fDrain->Wake[1], &Byte, 1);
    if (fDrain->Thread.joinable())
        fDrain->Thread.join();
    fDroppedBefore += fDrain->Dropped.load(std::memory_order_relaxed);
    fDrain.reset();
}

void TUdpSocket::Deliver(std::uint64_t Generation)
{
    if (Generation != fGeneration || !fDrain)
        return;
    if (fDrain->Stage) {
        {
            std::lock_guard<std::mutex> Lock(fDrain->Mutex);
            fDrain->Posted = false;
        }
        fCurrent.clear();
        const auto Handler = OnReceive;
        if (Handler)
            Handler(this);
        return;
    }
    std::deque<std::string> Batch;
    {
        std::lock_guard<std::mutex> Lock(fDrain->Mutex);
        Batch.swap(fDrain->Queue);
        fDrain->QueuedBytes = 0;
        fDrain->Posted = false;
    }
    // The handler may renew the socket (what waited for the old one goes with it) or
    // destroy this object.
    QPointer<TUdpSocket> Self(this);
    for (std::string& Datagram : Batch) {
        if (!Self || Generation != fGeneration)
            return;
        fCurrent = std::move(Datagram);
        // A copy: the handler may replace or clear OnReceive.
        const auto Handler = OnReceive;
        if (Handler)
            Handler(this);
    }
}

void TUdpSocket::PeerReady()
{
    ApplyOptions();
    const auto Handler = OnCanSend;
    if (Handler)
        Handler(this);
}

void TUdpSocket::ApplyOptions()
{
    fSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(fReceiveBufferAsked));
    StartDrain();
    const auto Handler = OnBufferGranted;
    if (Handler)
        Handler(ReceiveBufferSize());
}

void TUdpSocket::WatchWritable()
{
    if (!fWritableWatch->isActive())
        fWritableWatch->start();
}

void TUdpSocket::CheckWritable()
{
    if (!fSocket || fSocket->state() != QAbstractSocket::ConnectedState) {
        fWritableWatch->stop();
        return;
    }
    pollfd Poll{};
    Poll.fd = static_cast<int>(fSocket->socketDescriptor());
    Poll.events = POLLOUT;
    if (::poll(&Poll, 1, 0) <= 0 || !(Poll.revents & POLLOUT))
        return;
    fWritableWatch->stop();
    const auto Handler = OnCanSend;
    if (Handler)
        Handler(this);
}
