// The dispatcher serves every command of the protocol table on its own port only.
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LServerRepository_Unit.h"
#include "wire/lProtocol_Unit.h"

namespace test_server_protocol {

using ServerFixture::TServerTest;

TEST_F(TServerTest, EveryCommandOfTheTableHasAHandlerOnItsOwnPortOnly)
{
    for (const Protocol::TCommand& C : Protocol::Commands()) {
        const std::string Id(C.Name);
        const TServerSide Own = C.Channel == Protocol::TChannel::Compta ? TServerSide::Compta : TServerSide::Gestion;
        const TServerSide Other = Own == TServerSide::Compta ? TServerSide::Gestion : TServerSide::Compta;
        // A payload that no command accepts: the command is known, its payload refused.
        const TDispatchResult Served = fDispatcher.Handle(Own, Id, "x;y;z");
        EXPECT_EQ(Served.Problem.find("without a handler"), std::string::npos) << Id;
        EXPECT_EQ(Served.Problem.find("unknown command"), std::string::npos) << Id;
        const TDispatchResult Refused = fDispatcher.Handle(Other, Id, "x;y;z");
        EXPECT_FALSE(Refused.Replies()) << Id;
        EXPECT_EQ(Refused.Outcome, TDispatchOutcome::Ignored) << Id;
        EXPECT_NE(Refused.Problem.find("unknown command"), std::string::npos) << Id;
    }
}

} // namespace test_server_protocol
