// The protocol table: the facts the client, the server and the test peer take from it.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "wire/lProtocol_Unit.h"

namespace test_protocol {

using namespace Protocol;

TEST(ProtocolTable, NineteenCommandsFiveChangesEachConfirmedByABufferedRead)
{
    std::set<std::string> Names;
    std::set<std::string> Changes;
    for (const TCommand& C : Commands()) {
        Names.insert(std::string(C.Name));
        EXPECT_EQ(FindCommand(C.Name), &C);
        if (C.Kind == TKind::Change) {
            Changes.insert(std::string(C.Name));
            const TCommand* Read = FindCommand(ConfirmingRead(C.Confirm));
            ASSERT_NE(Read, nullptr) << C.Name;
            EXPECT_EQ(Read->Kind, TKind::Read);
            EXPECT_EQ(Read->Channel, TChannel::Compta);
            EXPECT_TRUE(Read->Buffered);
        }
    }
    EXPECT_EQ(Names.size(), 19u);
    EXPECT_EQ(FindCommand("EXTENSIONS")->Kind, TKind::Read);
    // Our aging read: a read of the accounting side, a newer one replacing one still waiting.
    EXPECT_EQ(FindCommand("ANTERIORITE")->Kind, TKind::Read);
    EXPECT_EQ(FindCommand("ANTERIORITE")->Channel, TChannel::Compta);
    EXPECT_EQ(FindCommand("ANTERIORITE")->Supersede, TSupersede::ByCommand);
    EXPECT_EQ(Changes,
              (std::set<std::string>{"ADDFACTURE", "ADDPAIEMENT", "SETNOTECLIENT", "SUPPRFACTURE", "SUPPRPAIEMENT"}));
    EXPECT_EQ(FindCommand("INFOCOMPTABLEFACTURE")->Channel, TChannel::Gestion);
    // Exact names only.
    EXPECT_EQ(FindCommand("grilleclients"), nullptr);
    EXPECT_EQ(FindCommand("GRILLE"), nullptr);
    EXPECT_FALSE(IsChange("GRILLEPAIEMENTS"));
    EXPECT_TRUE(IsChange("ADDPAIEMENT"));
    // Two payments alike are two: a waiting payment is never replaced by a new one.
    EXPECT_EQ(FindCommand("ADDPAIEMENT")->Supersede, TSupersede::Never);
    EXPECT_EQ(FindCommand("SETNOTECLIENT")->Supersede, TSupersede::ByKey);
}

TEST(ProtocolTable, EveryCommandIsReachedByItsIdAndItsName)
{
    std::set<std::string_view> Names;
    for (size_t I = 0; I < kCommandCount; ++I) {
        const TCommandId Id = static_cast<TCommandId>(I);
        EXPECT_EQ(Command(Id).Id, Id);
        EXPECT_EQ(IdOf(Name(Id)), Id);
        Names.insert(Name(Id));
    }
    EXPECT_EQ(Names.size(), kCommandCount);
    EXPECT_EQ(Name(TCommandId::AddPaiement), "ADDPAIEMENT");
    EXPECT_EQ(IdOf("ADDPAIEMENT;"), std::nullopt);
}

TEST(ProtocolTable, KeyedPayloadsCarryAWellFormedKeyInFront)
{
    const std::string Key(32, 'a');
    EXPECT_EQ(Keyed(Key, "FA10001;01/02/2026;10,00;a;b"), "CLE=" + Key + ";FA10001;01/02/2026;10,00;a;b");
    const auto Split = SplitKeyed(Keyed(Key, "FA10001;x;y;a;b"));
    ASSERT_TRUE(Split);
    EXPECT_EQ(Split->Key, Key);
    EXPECT_EQ(Split->Rest, "FA10001;x;y;a;b");
    struct TCase {
        std::string Payload;
        bool Valid;
    };
    const TCase Cases[] = {
        {"CLE=" + std::string(31, 'a') + ";x", false}, // under 128 bits
        {"CLE=" + std::string(65, 'a') + ";x", false},
        {"CLE=" + std::string(31, 'a') + "g;x", false}, // not hexadecimal
        {"CLE=" + std::string(64, 'F') + ";x", true},
        {"CLE=" + std::string(32, '0'), true},
        {"FA10001;CLE=" + std::string(32, '0'), false},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SplitKeyed(C.Payload).has_value(), C.Valid) << C.Payload;
    EXPECT_TRUE(Speaks("CLES", kExtensionKeys));
    EXPECT_TRUE(Speaks("AUTRE;CLES", kExtensionKeys));
    EXPECT_FALSE(Speaks("CLESX;AUTRE", kExtensionKeys));
    EXPECT_FALSE(Speaks("", kExtensionKeys));
    // The keys' retention, and the older answers without it.
    EXPECT_EQ(KeyRetentionDays("CLES;RETENTION=7"), 7);
    EXPECT_EQ(KeyRetentionDays("CLES;RETENTION=7;ANTERIORITE"), 7);
    EXPECT_EQ(KeyRetentionDays("CLES"), kDefaultKeyRetentionDays);
    EXPECT_EQ(KeyRetentionDays("CLES;RETENTION=x"), kDefaultKeyRetentionDays);
    EXPECT_EQ(KeyRetentionDays("CLES;RETENTION=0"), kDefaultKeyRetentionDays);
}

// The address proof: read from the EXTENSIONS answer among the other words, put in front of a
// payload (a keyed one too) and taken off whole; anything else is left as it came.
TEST(ProtocolTable, TheAddressProofIsReadAndCarriedInFront)
{
    const std::string Proof(32, 'b');
    EXPECT_EQ(ProofOf("CLES;JETON=" + Proof + ";ANTERIORITE"), Proof);
    EXPECT_EQ(ProofOf("JETON=" + Proof), Proof);
    EXPECT_EQ(ProofOf("CLES;ANTERIORITE"), "");
    EXPECT_EQ(ProofOf("JETON=" + Proof + "0"), "");
    EXPECT_FALSE(Speaks("JETON=" + Proof, kExtensionKeys));
    const std::string Sent = WithProof(Proof, Keyed(std::string(32, 'a'), "FA10001;x"));
    EXPECT_EQ(Sent, "JETON=" + Proof + ";CLE=" + std::string(32, 'a') + ";FA10001;x");
    const auto Split = SplitProof(Sent);
    ASSERT_TRUE(Split);
    EXPECT_EQ(Split->Proof, Proof);
    EXPECT_TRUE(SplitKeyed(Split->Rest));
    EXPECT_EQ(WithoutProof(WithProof(Proof, "")), "");
    for (const std::string& Plain :
         {std::string("0001"), "JETON=" + std::string(31, 'b') + ";x", "JETON=" + Proof, "x;JETON=" + Proof + ";"})
        EXPECT_EQ(WithoutProof(Plain), Plain);
}

} // namespace test_protocol
