#pragma once
// The customer table (GRILLECLIENTS) as this server encoded it, kept between requests so
// that a start of the client costs a copy, not a read of every customer:
// - a snapshot is read on a connection of its own, off the thread that serves the sockets
//   (TBackgroundTableBuilder), so that other requests are answered meanwhile;
// - it holds at one change count of the database (TServerRepository::ChangeCount): a change
//   this server applies updates the one customer it touched and moves the count on by one;
//   any other count (another server on a shared database) means the table is read again.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QString>

#include "server/LServerDatabase_Unit.h"
#include "server/LServerRecords_Unit.h"

class QObject;
class TServerRepository;

// One customer's record of the table, fields as the client reads them.
std::string CustomerTableRecord(const TCustomerBalance& Balance);

struct TCustomerTableSnapshot {
    bool Ok = false; // false: the database could not answer
    // The table is at least as new as this count: it is read first.
    std::int64_t ChangeCount = 0;
    std::vector<std::pair<std::string, std::string>> Records; // code and record, by code
};

TCustomerTableSnapshot ReadCustomerTable(TServerRepository& Repository);

class TCustomerTable final {
public:
    bool Valid() const { return fValid; }
    std::int64_t ChangeCount() const { return fCount; }
    void Install(const TCustomerTableSnapshot& Snapshot);
    void Clear();
    // The customer's record as it now is (none: it left the table), the table then being at
    // Count.
    void Update(const std::string& Code, const std::optional<std::string>& Record, std::int64_t Count);
    // The encoded table; valid tables only.
    const std::string& Payload();

private:
    bool fValid = false;
    std::int64_t fCount = 0;
    std::map<std::string, std::string> fRecords;
    std::string fPayload;
    bool fPayloadStale = true;
};

// Reads snapshots for its owner; Done runs later on the thread that asked.
class TCustomerTableBuilder {
public:
    virtual ~TCustomerTableBuilder() = default;
    using TDone = std::function<void(const TCustomerTableSnapshot&)>;
    virtual void Build(TDone Done) = 0;
};

// A worker thread with its own connection to the database (Qt Sql connections belong to
// the thread that opened them), opened at its first build. Build is called on a thread
// that runs a Qt event loop, which then runs Done. Destroying it waits for the build in
// progress and drops the answers not yet delivered.
class TBackgroundTableBuilder final : public TCustomerTableBuilder {
public:
    TBackgroundTableBuilder(QString Target, QString Password, TDatabaseSettings Settings);
    ~TBackgroundTableBuilder() override;
    TBackgroundTableBuilder(const TBackgroundTableBuilder&) = delete;
    TBackgroundTableBuilder& operator=(const TBackgroundTableBuilder&) = delete;

    void Build(TDone Done) override;
    // Runs on the worker before each build (tests hold a build there).
    void SetBeforeBuild(std::function<void()> Hook) { fBeforeBuild = std::move(Hook); }

private:
    void Run();

    QString fTarget;
    QString fPassword;
    TDatabaseSettings fSettings;
    std::function<void()> fBeforeBuild;
    std::unique_ptr<QObject> fContext; // on the owner's thread: answers are queued to it
    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<TDone> fJobs;
    bool fStop = false;
    std::thread fThread; // last: started once everything above exists
};
