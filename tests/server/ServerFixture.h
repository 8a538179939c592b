#pragma once
// A small data set in which every payment status occurs, on a fresh repository.
#include <QDate>

#include <gtest/gtest.h>

#include "PgTestDatabase.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LServerLog_Unit.h"
#include "server/LServerRepository_Unit.h"

namespace ServerFixture {

inline QDate Today() { return QDate(2024, 6, 15); }

inline TPayment Payment(const char* Number, int Index, QDate Date, std::int64_t Cents, const char* Note)
{
    return TPayment{Number, Index, Date, Cents, Note};
}

// 1001 (DOUALA): FA10001 due 100 000,00; FA10002 partiel 50 000,00 with 20 000,50 paid;
//                FA10005 not followed.
// 1002 (GAROUA): FA10003 paye 30 000,00 in two payments.
// 2001 (LIBREVILLE, GABON): FA10004 surpaye 10 000,00 with 12 000,00 paid.
// 3001 (YAOUNDE): FA10006 not followed, so the customer is in no table.
inline TDataSet Data()
{
    TDataSet D;
    D.Customers = {
        {"1001", "PHARMACIE DU CENTRE", "DOUALA", "CAMEROUN", "Bon payeur"},
        {"1002", "PHARMACIE DE L'AMITIÉ", "GAROUA", "CAMEROUN", ""},
        {"2001", "PHARMACIE DE LA GARE", "LIBREVILLE", "GABON", ""},
        {"3001", "PHARMACIE BASTOS", "YAOUNDE", "CAMEROUN", ""},
    };
    D.Invoices = {
        {"FA10001", QDate(2024, 5, 20), "1001", 10000000, 30}, // due 19/06: not yet due
        {"FA10002", QDate(2024, 2, 1), "1001", 5000000, 30},   // due 02/03: 105 days late
        {"FA10003", QDate(2024, 4, 1), "1002", 3000000, 30},
        {"FA10004", QDate(2024, 5, 12), "2001", 1000000, 30}, // due 11/06: within the last week
        {"FA10005", QDate(2024, 5, 1), "1001", 700000, 30},
        {"FA10006", QDate(2024, 5, 2), "3001", 800000, 30},
    };
    D.Followed = {"FA10001", "FA10002", "FA10003", "FA10004"};
    D.Payments = {
        Payment("FA10002", 1, QDate(2024, 3, 1), 2000050, "Virement BICEC"),
        Payment("FA10003", 1, QDate(2024, 4, 10), 1000000, "Espèces"),
        Payment("FA10003", 2, QDate(2024, 4, 20), 2000000, ""),
        Payment("FA10004", 1, QDate(2024, 5, 30), 1200000, "Chèque n° 12"),
    };
    return D;
}

// Every test gets a fresh database holding Data() (in memory, or one of its own on the test
// PostgreSQL in TServerEngineTest), and a dispatcher whose day is Today(). The log is kept
// in fLog instead of standard error.
class TServerTest : public ::testing::Test {
protected:
    virtual TSqlEngine Engine() const { return TSqlEngine::SQLite; }

    void SetUp() override
    {
        fPreviousSink = ServerLog::SetSink([this](const std::string& Line) { fLog.push_back(Line); });
        if (Engine() == TSqlEngine::PostgreSQL && TPgTestDatabase::BaseUrl().isEmpty())
            GTEST_SKIP() << TPgTestDatabase::Missing;
        ASSERT_TRUE(Reopen());
    }
    void TearDown() override
    {
        fRepository.Close();
        fDatabase.Drop();
        ServerLog::SetSink(std::move(fPreviousSink));
    }

    // Starts again on a fresh database holding Data().
    bool Reopen()
    {
        fRepository.Close();
        QString Target = QStringLiteral(":memory:");
        if (Engine() == TSqlEngine::PostgreSQL) {
            std::string Error;
            Target = fDatabase.Create(&Error);
            if (Target.isEmpty()) {
                ADD_FAILURE() << Error;
                return false;
            }
        }
        return fRepository.Open(Target) && fRepository.Import(Data());
    }

    TDispatchResult Compta(const std::string& Id, const std::string& Payload)
    {
        return fDispatcher.Handle(TServerSide::Compta, Id, Payload);
    }

    TPgTestDatabase fDatabase;
    TServerRepository fRepository;
    TRequestDispatcher fDispatcher{fRepository, [] { return Today(); }};
    std::vector<std::string> fLog;
    ServerLog::TSink fPreviousSink;
};

// The same, once on each engine.
class TServerEngineTest : public TServerTest, public ::testing::WithParamInterface<TSqlEngine> {
protected:
    TSqlEngine Engine() const override { return GetParam(); }
};

} // namespace ServerFixture
