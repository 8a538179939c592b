// What one sender may take of the server: reply bytes per source address, memory, turns,
// log lines; and who may reach it at all.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "RawSocket.h"
#include "ServerProcess.h"
#include "server/LAddressProof_Unit.h"
#include "server/LServerUdp_Unit.h"
#include "tests/support/TestUtils.h"
#include "wire/lProtocol_Unit.h"

namespace test_server_limits {

namespace {

QString InWorkDir(const char* Name) { return QString::fromStdString((TestUtils::WorkDir() / Name).string()); }

// Peak resident memory of a process, in kB (VmHWM).
long PeakRssKb(qint64 Pid)
{
    std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmHWM:", 0) == 0)
            return std::stol(Line.substr(6));
    return -1;
}

int CountLines(const QString& Text, const QString& Part) { return int(Text.count(Part)); }

} // namespace

// 1,000 requests for a country's statement, as a forged source would send them: what comes
// back is bounded by the source's reply budget, not by the number of requests, and the
// server's memory stays near its size at rest.
TEST(ServerLimits, ReflectionIsBoundedInBytesAndMemory)
{
    TServerProcess Server;
    ASSERT_TRUE(Server.Start(InWorkDir("reflect.sqlite"), {QStringLiteral("--demo-customers"), QStringLiteral("300"),
                                                           QStringLiteral("--reply-burst"), QStringLiteral("1000000"),
                                                           QStringLiteral("--reply-rate"), QStringLiteral("100000")}));
    // One statement, in datagrams, to a socket with room for all of them.
    long long OneReply = 0;
    {
        TRawSocket Probe(1000);
        Probe.Send(Server.Compta, "RELEVEPAYSVILLE;CAMEROUN");
        for (long Got = 0; (Got = Probe.Receive()) >= 0;)
            OneReply += Got;
    }
    ASSERT_GT(OneReply, 100000);
    const long RestKb = PeakRssKb(Server.fProcess.processId());

    TRawSocket Victim(1500);
    const std::string Request = "RELEVEPAYSVILLE;CAMEROUN";
    std::atomic<long long> ReplyBytes{0};
    std::thread Reader([&] {
        // Until the replies stop for 1.5 s, at most 20 s.
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        long Got = 0;
        while (std::chrono::steady_clock::now() < End && (Got = Victim.Receive()) >= 0)
            ReplyBytes += Got;
    });
    const auto Start = std::chrono::steady_clock::now();
    for (int I = 0; I < 1000; ++I) {
        Victim.Send(Server.Compta, Request);
        if (I % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Reader.join();
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    const long PeakKb = PeakRssKb(Server.fProcess.processId());
    const long long RequestBytes = 1000LL * long(Request.size());
    const double Ratio = double(ReplyBytes) / double(RequestBytes);
    std::printf("reflection: %lld request bytes, %lld reply bytes (x%.1f) in %.1f s; one reply %lld bytes; peak RSS "
                "%ld kB at rest, %ld kB after\n",
                RequestBytes, ReplyBytes.load(), Ratio, Seconds, OneReply, RestKb, PeakKb);
    RecordProperty("ReplyBytes", std::to_string(ReplyBytes.load()));
    RecordProperty("PeakRssKb", std::to_string(PeakKb));
    // A tight budget: a burst of 1,000,000 bytes, then 100,000 a second; one reply may
    // overdraw it.
    EXPECT_LE(double(ReplyBytes), 1000000.0 + 100000.0 * Seconds + double(OneReply));
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer keeps freed memory in quarantine: the figure says nothing there.)
    EXPECT_LT(PeakKb, RestKb + 64 * 1024);
#endif
    // Short replies still go past the budget: a change is acknowledged.
    TLoopbackClient Probe;
    const std::string Code = Probe.Request(Server.Compta, "GRILLECLIENTS", "").substr(0, 4);
    EXPECT_EQ(Probe.Request(Server.Compta, "SETNOTECLIENT", Code + ";après l'orage"), "OK");
}

// One socket floods the server with requests for the whole customer table while another
// client asks for notes: the other client gets every answer.
TEST(ServerLimits, OneFloodingSenderDoesNotStarveAnother)
{
    TServerProcess Server;
    ASSERT_TRUE(Server.Start(InWorkDir("flood.sqlite"), {QStringLiteral("--demo-customers"), QStringLiteral("300")}));
    TLoopbackClient Probe;
    const std::string Code = Probe.Request(Server.Compta, "GRILLECLIENTS", "").substr(0, 4);
    ASSERT_EQ(Code.size(), 4u);

    std::atomic<bool> Stop{false};
    std::atomic<long> Flooded{0};
    std::thread Flood([&] {
        TRawSocket Flooder;
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!Stop && std::chrono::steady_clock::now() < End) {
            for (int I = 0; I < 20; ++I)
                Flooder.Send(Server.Compta, "GRILLECLIENTS;");
            Flooded += 20;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TRawSocket Client(1000);
    int Answered = 0;
    constexpr int Asked = 30;
    for (int I = 0; I < Asked; ++I) {
        Client.Send(Server.Compta, "GETNOTECLIENT;" + Code);
        std::string Reply;
        // A late reply from a previous try is no answer to this one.
        while (Client.Receive(&Reply) >= 0) {
            if (Reply.rfind("GETNOTECLIENT;" + Code, 0) == 0) {
                ++Answered;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop = true;
    Flood.join();
    std::printf("fairness: %d of %d answered during a flood of %ld requests\n", Answered, Asked, Flooded.load());
    EXPECT_GE(Answered, Asked - 1);
}

TEST(ServerLimits, OnlyAllowedNetworksAreServed)
{
    const struct {
        const char* Allow;
        bool Served;
    } Cases[] = {{nullptr, true}, {"10.0.0.0/8", false}, {"127.0.0.1/32", true}, {"192.168.1.0/24", false}};
    for (const auto& Case : Cases) {
        const QString Log = InWorkDir("allow.log");
        QFile::remove(Log);
        QStringList Extra = {QStringLiteral("--log-file"), Log};
        if (Case.Allow)
            Extra += {QStringLiteral("--allow"), QString::fromLatin1(Case.Allow), QStringLiteral("--allow"),
                      QStringLiteral("fd00::/8")};
        TServerProcess Server;
        ASSERT_TRUE(Server.Start(InWorkDir("allow.sqlite"), Extra)) << (Case.Allow ? Case.Allow : "default");
        TLoopbackClient Client;
        const std::string Reply = Client.Request(Server.Compta, "GRILLECLIENTS", "", Case.Served ? 10000 : 500);
        EXPECT_EQ(Reply != "(no reply)", Case.Served) << (Case.Allow ? Case.Allow : "default");
        Server.fProcess.terminate();
        ASSERT_TRUE(Server.fProcess.waitForFinished(10000));
        const QString Text = QString::fromStdString(TestUtils::ReadFile(Log.toStdString()));
        EXPECT_EQ(Text.contains(QStringLiteral("refused datagram from 127.0.0.1:")), !Case.Served)
            << Text.toStdString();
        EXPECT_TRUE(Text.contains(QStringLiteral("allowed networks (--allow): ") +
                                  (Case.Allow ? QString::fromLatin1(Case.Allow) + QStringLiteral(", fd00::/8")
                                              : QStringLiteral("127.0.0.0/8, ::1/128"))))
            << Text.toStdString();
    }
}

// Every reply is charged to its address and its debt kept: short replies asked in a stream
// stop once the budget and one burst of debt are spent, instead of all going (they used to
// go uncounted, and each wiped the debt a long reply had left).
TEST(ServerLimits, ShortRepliesAreChargedAndDebtsKept)
{
    TServerProcess Server;
    ASSERT_TRUE(Server.Start(InWorkDir("short.sqlite"), {QStringLiteral("--reply-rate"), QStringLiteral("1000"),
                                                         QStringLiteral("--reply-burst"), QStringLiteral("1000")}));
    TRawSocket Client(300);
    const std::string Reply = Client.Request(Server.Compta, "PAVEPAIEMENTS", "FA10001");
    ASSERT_NE(Reply, "(no reply)");
    const std::size_t ReplySize = std::string("PAVEPAIEMENTS;").size() + Reply.size();
    std::atomic<long long> Replies{0};
    std::atomic<bool> Done{false};
    std::thread Reader([&] {
        for (;;) {
            if (Client.Receive() >= 0)
                ++Replies;
            else if (Done)
                break;
        }
    });
    const auto Start = std::chrono::steady_clock::now();
    for (int I = 0; I < 2000; ++I) {
        Client.Send(Server.Compta, "PAVEPAIEMENTS;FA10001");
        if (I % 10 == 9)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Done = true;
    Reader.join();
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    // The burst, one burst of debt, and the rate meanwhile (the reader's time-outs included).
    const double Bound = (2 * 1000.0 + 1000.0 * Seconds) / double(ReplySize) + 1;
    std::printf("short replies: %lld of 2000 in %.1f s, %zu bytes each, bound %.0f\n", Replies.load(), Seconds,
                ReplySize, Bound);
    EXPECT_GT(Replies.load(), 0);
    EXPECT_LE(double(Replies.load()), Bound);
}

// Each allowed network admits sources of its own family only: an IPv6 network is no IPv4
// one (::/0 admits no IPv4 source, ::1 is the IPv6 loopback), save one written IPv4-mapped;
// an IPv4 source seen through an IPv6 socket counts as IPv4.
TEST(ServerLimits, AllowedNetworksAreExactForBothFamilies)
{
    const auto Source = [](const char* Text) {
        sockaddr_storage Address{};
        if (std::string_view(Text).find(':') == std::string_view::npos) {
            auto& V4 = reinterpret_cast<sockaddr_in&>(Address);
            V4.sin_family = AF_INET;
            ::inet_pton(AF_INET, Text, &V4.sin_addr);
        } else {
            auto& V6 = reinterpret_cast<sockaddr_in6&>(Address);
            V6.sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, Text, &V6.sin6_addr);
        }
        return Address;
    };
    const struct {
        const char* Network; // nullptr: the default list
        std::vector<std::pair<const char*, bool>> Sources;
    } Cases[] = {
        {nullptr, {{"127.0.0.1", true}, {"::1", true}, {"::ffff:127.0.0.1", true}, {"10.0.0.1", false}}},
        {"::/0",
         {{"127.0.0.1", false}, {"10.1.2.3", false}, {"::ffff:10.1.2.3", false}, {"::1", true}, {"2001:db8::1", true}}},
        {"::/1", {{"127.0.0.1", false}, {"0.0.0.1", false}, {"::1", true}}},
        {"::1/128", {{"::1", true}, {"0.0.0.1", false}, {"127.0.0.1", false}, {"::2", false}}},
        {"::ffff:10.0.0.0/104", {{"10.1.2.3", true}, {"::ffff:10.1.2.3", true}, {"11.0.0.1", false}, {"::1", false}}},
        {"10.0.0.0/8", {{"10.1.2.3", true}, {"::ffff:10.1.2.3", true}, {"::a01:203", false}, {"11.0.0.1", false}}},
        {"192.168.1.0/25", {{"192.168.1.127", true}, {"192.168.1.128", false}}},
        {"fd00::/8", {{"fd12::1", true}, {"fe80::1", false}, {"::1", false}}},
    };
    for (const auto& Case : Cases) {
        TAllowList List;
        if (Case.Network) {
            const QPair<QHostAddress, int> Subnet = QHostAddress::parseSubnet(QString::fromLatin1(Case.Network));
            ASSERT_FALSE(Subnet.first.isNull()) << Case.Network;
            List = TAllowList({{Subnet.first, Subnet.second}});
        }
        for (const auto& [Address, Allowed] : Case.Sources)
            EXPECT_EQ(List.Allows(Source(Address)), Allowed)
                << (Case.Network ? Case.Network : "default") << " from " << Address;
    }
    EXPECT_EQ(TAllowList().Text(), "127.0.0.0/8, ::1/128");
    EXPECT_EQ(TAllowList({{QHostAddress(QStringLiteral("::ffff:10.0.0.0")), 104}}).Text(), "10.0.0.0/8");
}

// A flood of broken datagrams writes a few lines a second and the count of the others; the
// log file is moved aside past its size.
TEST(ServerLimits, IgnoredDatagramLinesAreRateLimitedAndTheLogRotates)
{
    const QString Log = InWorkDir("limited.log");
    {
        TServerProcess Server;
        ASSERT_TRUE(Server.Start(InWorkDir("limited.sqlite"), {QStringLiteral("--log-file"), Log}));
        TRawSocket Flooder;
        for (int I = 0; I < 3000; ++I) {
            Flooder.Send(Server.Compta, "broken datagram " + std::to_string(I));
            if (I % 50 == 49)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        TLoopbackClient Client;
        EXPECT_NE(Client.Request(Server.Compta, "GRILLECLIENTS", ""), "(no reply)");
        // The count of the last second is written once that second is over.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        Server.fProcess.terminate();
        ASSERT_TRUE(Server.fProcess.waitForFinished(10000));
    }
    const QString Text = QString::fromStdString(TestUtils::ReadFile(Log.toStdString()));
    const int Lines = CountLines(Text, QStringLiteral("ignored datagram"));
    EXPECT_GE(Lines, 1);
    EXPECT_LE(Lines, 100) << Text.toStdString();
    long long Suppressed = 0;
    const QRegularExpression Count(QStringLiteral("warning: (\\d+) messages semblables supprimés"));
    for (auto It = Count.globalMatch(Text); It.hasNext();)
        Suppressed += It.next().captured(1).toLongLong();
    // Every datagram the server saw is in the log, as a line or in a count.
    const QRegularExpressionMatch Stopped =
        QRegularExpression(QStringLiteral("stopped: \\d+ requests served, (\\d+) ignored")).match(Text);
    ASSERT_TRUE(Stopped.hasMatch()) << Text.toStdString();
    EXPECT_GT(Suppressed, 0);
    EXPECT_EQ(Lines + Suppressed, Stopped.captured(1).toLongLong()) << Text.toStdString();
    EXPECT_GT(Stopped.captured(1).toLongLong(), 100);

    const QString Small = InWorkDir("small.log");
    {
        TServerProcess Server;
        ASSERT_TRUE(Server.Start(InWorkDir("limited.sqlite"),
                                 {QStringLiteral("--log-file"), Small, QStringLiteral("--log-max-bytes"),
                                  QStringLiteral("4096"), QStringLiteral("--log-files"), QStringLiteral("3"),
                                  QStringLiteral("--log-level"), QStringLiteral("request")}));
        TLoopbackClient Client;
        for (int I = 0; I < 100; ++I)
            ASSERT_NE(Client.Request(Server.Compta, "GETNOTECLIENT", "0001"), "(reply under GETNOTECLIENT)");
        Server.fProcess.terminate();
        ASSERT_TRUE(Server.fProcess.waitForFinished(10000));
    }
    // Three files kept, the current one included, the older lines in the higher number.
    const QString Files[] = {Small, Small + QStringLiteral(".1"), Small + QStringLiteral(".2")};
    std::string Newer;
    for (const QString& File : Files) {
        ASSERT_TRUE(QFileInfo::exists(File)) << File.toStdString();
        EXPECT_LE(QFileInfo(File).size(), 4096);
        EXPECT_GT(QFileInfo(File).size(), 0);
        const std::string First = TestUtils::ReadFile(File.toStdString()).substr(0, 23);
        if (!Newer.empty()) {
            EXPECT_LE(First, Newer) << File.toStdString();
        }
        Newer = First;
    }
    EXPECT_FALSE(QFileInfo::exists(Small + QStringLiteral(".3")));
}

// A long reply goes at once only to a request that carries its address's proof (handed out
// with EXTENSIONS): to a fresh address, a few bytes draw three times as many at once and the
// rest at the unproven rate, all of it (a client of the documented protocol still gets its
// replies); a proof made for another address, or a malformed one, proves nothing.
TEST(ServerLimits, LongRepliesGoAtOnceOnlyToAProvenAddress)
{
    constexpr double Rate = 200000;
    TServerProcess Server;
    ASSERT_TRUE(Server.Start(InWorkDir("proof.sqlite"), {QStringLiteral("--demo-customers"), QStringLiteral("300"),
                                                         QStringLiteral("--unproven-rate"), QStringLiteral("200000")}));
    // The whole reply, its bytes and how long it took from the request to its last fragment.
    struct TTable {
        long long Bytes = 0;
        int Fragments = 0;
        double Seconds = 0;
    };
    const auto ReadTable = [&](const std::string& Request) {
        TRawSocket Client(3000);
        TTable Out;
        const auto Start = std::chrono::steady_clock::now();
        Client.Send(Server.Compta, Request);
        std::string Datagram;
        for (long Got = 0; (Got = Client.Receive(&Datagram)) >= 0;) {
            Out.Bytes += Got;
            ++Out.Fragments;
            Out.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
            Client.SetTimeout(300);
        }
        return Out;
    };
    TRawSocket Asker;
    const std::string Extensions = Asker.Request(Server.Compta, "EXTENSIONS", "");
    const std::string Proof = Protocol::ProofOf(Extensions);
    ASSERT_EQ(Proof.size(), Protocol::kProofDigits) << Extensions;

    // 24 bytes asking for a country's statement.
    const TTable Plain = ReadTable("RELEVEPAYSVILLE;CAMEROUN");
    ASSERT_GT(Plain.Bytes, 150000);
    const TTable Proven = ReadTable("RELEVEPAYSVILLE;" + Protocol::WithProof(Proof, "CAMEROUN"));
    const TTable Foreign = ReadTable("RELEVEPAYSVILLE;" +
                                     Protocol::WithProof(Proof.substr(1) + (Proof[0] == 'a' ? "b" : "a"), "CAMEROUN"));
    std::printf("address proof: %lld bytes in %.2f s without, %.3f s with, %.2f s with a wrong one\n", Plain.Bytes,
                Plain.Seconds, Proven.Seconds, Foreign.Seconds);
    EXPECT_EQ(Proven.Bytes, Plain.Bytes);
    EXPECT_EQ(Foreign.Bytes, Plain.Bytes);
    EXPECT_EQ(Proven.Fragments, Plain.Fragments);
    // What the pacing allows at the most: a few fragments' worth of tokens, then the rate.
    const double Least = (double(Plain.Bytes) - 64 * 1024) / Rate;
    EXPECT_GE(Plain.Seconds, Least);
    EXPECT_GE(Foreign.Seconds, Least);
    // Proven, nothing holds it back (it takes milliseconds; the bound is the pacing's).
    EXPECT_LT(Proven.Seconds, Least);
    // A short reply is never held: the request's own size covers it.
    EXPECT_EQ(Asker.Request(Server.Compta, "GETNOTECLIENT", "0000"), "0000;");

    // Off, no token is handed out, and one still held from before is taken off the request.
    TServerProcess Off;
    ASSERT_TRUE(Off.Start(InWorkDir("proof-off.sqlite"), {QStringLiteral("--no-address-proof")}));
    EXPECT_EQ(Protocol::ProofOf(Asker.Request(Off.Compta, "EXTENSIONS", "")), "");
    EXPECT_EQ(Asker.Request(Off.Compta, "GETNOTECLIENT", Protocol::WithProof(Proof, "0000")), "0000;");
}

// A token proves its own address only, and outlives one renewal of the secret, not two;
// two servers (two secrets) give different tokens.
TEST(ServerLimits, AnAddressProofIsItsAddressesForOneToTwoPeriods)
{
    const std::string Here("\x7f\x00\x00\x01", 4);
    const std::string There("\x0a\x00\x00\x01", 4);
    TAddressProof Proof(0);
    const std::string Token = Proof.Token(Here, 0);
    ASSERT_EQ(Token.size(), Protocol::kProofDigits);
    EXPECT_NE(TAddressProof(0).Token(Here, 0), Token);
    const struct {
        std::string Address;
        std::int64_t AtMs;
        bool Valid;
    } Cases[] = {
        {Here, 1000, true},
        {There, 1000, false},
        {Here, TAddressProof::RenewAfterMs + 1, true},      // the previous secret
        {Here, 2 * TAddressProof::RenewAfterMs + 2, false}, // renewed twice
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Proof.Valid(Case.Address, Token, Case.AtMs), Case.Valid) << Case.AtMs;
    EXPECT_FALSE(Proof.Valid(Here, Token.substr(1) + "0", 2 * TAddressProof::RenewAfterMs + 3));
}

} // namespace test_server_limits
