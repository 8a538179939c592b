// The INI reader: line classes, sections and keys, lookups and their messages.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/TestUtils.h"
#include "text/lIni_Manager_Unit.h"

namespace test_ini {

using TestUtils::TRecordingSink;
using TestUtils::WriteFile;

namespace {

const char* const KeyMissing = "TListOfPairOfStrings.getValue: parametre n'existe pas : ";
const char* const CantFind = "Ini_Manager_Unit:TIniManager:GetInt:Can't Find ";

} // namespace

TEST(IniManager, ReadsSectionsKeysAndValues)
{
    WriteFile("t.ini", "orphan=1\r\n"
                       "[general]\r\n"
                       " ComptaServerPort = 1234 \r\n"
                       "; ComptaServerIP=10.0.0.1\n"
                       "' Note=commented\r"
                       "Both=a=b\n"
                       "NoValue==\n"
                       "=NoKey\n"
                       "Spaced = two words ; not a comment\n"
                       "abc\n"
                       "\t[other]\n"
                       "AfterTab=kept in general\n"
                       "[ ]\n"
                       "Lost=1\n"
                       "[]\n"
                       "Lost2=1\n"
                       "[ zone ]\n"
                       "Tab=\tx\t\n"
                       "Negative=-7\n");
    TRecordingSink Sink;
    TIniManager Ini("t.ini");
    EXPECT_EQ(Sink.ErrorCount(), 0);
    EXPECT_EQ(Ini.GetSectionCount(), 2);

    EXPECT_EQ(Ini.GetInt("general", "ComptaServerPort"), 1234);
    EXPECT_EQ(Ini.Get("general", "Both"), "a");
    EXPECT_EQ(Ini.Get("general", "Spaced"), "two words ; not a comment");
    EXPECT_EQ(Ini.Get("general", "AfterTab"), "kept in general");
    EXPECT_EQ(Ini.Get("zone", "Tab"), "\tx\t"); // only spaces are trimmed
    EXPECT_EQ(Ini.GetInt("zone", "Negative"), -7);
    EXPECT_EQ(Sink.ErrorCount(), 0);
    EXPECT_EQ(Sink.WarningCount(), 0);

    for (const char* Key : {"orphan", "ComptaServerIP", "Note", "NoValue", "", "Lost", "Lost2"}) {
        Sink.Clear();
        EXPECT_EQ(Ini.Get("general", Key), "") << Key;
        EXPECT_TRUE(Sink.Has(KeyMissing + std::string(Key))) << Key;
    }
    Sink.Clear();
    EXPECT_EQ(Ini.Get("other", "AfterTab"), "");
    EXPECT_EQ(Ini.Get("", "Lost"), "");
    EXPECT_TRUE(Sink.fLines.empty()); // an absent section is not reported
}

TEST(IniManager, DuplicatesAndLetterCase)
{
    WriteFile("t.ini", "[general]\nPort=1\nPort=2\nOnlyFirst=x\n"
                       "[Compta]\nIP=compta\n"
                       "[general]\nOther=y\n");
    TRecordingSink Sink;
    TIniManager Ini("t.ini");
    // The repeated key is reported once while reading; the later value wins.
    EXPECT_EQ(Sink.ErrorCount(), 1);
    EXPECT_TRUE(Sink.Has("LTypes_Unit:TListOfPairOfStrings.add:clé deja existante : Port"));
    Sink.Clear();

    // Of two sections with one name, only the later one is seen.
    EXPECT_EQ(Ini.Get("general", "Other"), "y");
    EXPECT_EQ(Ini.Get("general", "Port"), "");
    EXPECT_EQ(Ini.Get("general", "OnlyFirst"), "");
    EXPECT_EQ(Sink.WarningCount(), 2);

    // Section names: case-blind once found, but the scan stops at the first name not below
    // the request in byte order ('compta' > 'Compta' and 'general' > 'compta').
    Sink.Clear();
    EXPECT_EQ(Ini.Get("COMPTA", "IP"), "compta");
    EXPECT_EQ(Ini.Get(" Compta ", "IP"), "compta");
    EXPECT_EQ(Ini.Get("compta", "IP"), "");
    EXPECT_TRUE(Sink.fLines.empty());
    // Keys are case-sensitive.
    EXPECT_EQ(Ini.Get("Compta", "ip"), "");
    EXPECT_TRUE(Sink.Has(KeyMissing + std::string("ip")));
}

TEST(IniManager, GetIntAcceptsOnlyIntegers)
{
    WriteFile("t.ini", "[n]\nA=080\nB=+5\nC=12a\nD=-7\nE=0\nF=2147483647\nG=2147483648\nH=-2147483648\n"
                       "I=999999999999999999\n");
    TIniManager Ini("t.ini");
    struct TCase {
        const char* Key;
        int32_t Value;
        bool Reported;
    };
    const TCase Cases[] = {
        {"A", 0, true},  {"B", 0, true},           {"C", 0, true}, {"D", -7, false},
        {"E", 0, false}, {"F", 2147483647, false}, {"G", 0, true}, {"H", -2147483647 - 1, false},
        {"I", 0, true},  {"Z", 0, true},
    };
    TRecordingSink Sink;
    for (const TCase& Case : Cases) {
        Sink.Clear();
        EXPECT_EQ(Ini.GetInt("n", Case.Key), Case.Value) << Case.Key;
        EXPECT_EQ(Sink.Has(CantFind + std::string("n ") + Case.Key), Case.Reported) << Case.Key;
        EXPECT_EQ(Sink.ErrorCount(), Case.Reported ? 1 : 0) << Case.Key;
    }
}

TEST(IniManager, UnusableFiles)
{
    std::filesystem::create_directory("dir.ini");
    WriteFile("empty.ini", "");
    struct TCase {
        const char* File;
        std::string Line;
    };
    const TCase Cases[] = {
        {"absent.ini", "Ini_Manager_Unit:LoadFromFile:Bad filename : absent.ini"},
        {"dir.ini", "Ini_Manager_Unit:LoadFromFile:Bad filename : dir.ini"},
        {"empty.ini", "Ini_Manager_Unit:LoadFromFile:Fichier ini vide"},
    };
    TRecordingSink Sink;
    for (const TCase& Case : Cases) {
        Sink.Clear();
        TIniManager Ini(Case.File);
        EXPECT_EQ(Sink.ErrorCount(), 1) << Case.File;
        EXPECT_TRUE(Sink.Has(Case.Line)) << Case.File;
        EXPECT_EQ(Ini.GetSectionCount(), 0);
        Sink.Clear();
        EXPECT_EQ(Ini.Get("general", "ComptaServerIP"), "");
        EXPECT_EQ(Ini.GetInt("general", "ComptaServerPort"), 0);
        EXPECT_EQ(Sink.ErrorCount(), 1);
        EXPECT_TRUE(Sink.Has(CantFind + std::string("general ComptaServerPort")));
    }
    Sink.Clear();
    TIniManager Ini("empty.ini");
    Sink.Clear();
    Ini.AnalyseStrings(nullptr);
    EXPECT_TRUE(Sink.Has("TIniManager.AnalyseStrings: parametre Lignes vide"));
}

TEST(IniManager, DefaultSettingsFile)
{
    TRecordingSink Sink;
    TIniManager Ini("./Data/Parametres.ini");
    EXPECT_EQ(Ini.Get("general", "ComptaServerIP"), "127.0.0.1");
    EXPECT_EQ(Ini.GetInt("general", "ComptaServerPort"), 7001);
    EXPECT_EQ(Ini.Get("general", "GestionServerIP"), "127.0.0.1");
    EXPECT_EQ(Ini.GetInt("general", "GestionServerPort"), 7002);
    EXPECT_EQ(Ini.Get("general", "TraceServerIP"), "127.0.0.1");
    EXPECT_FALSE(Ini.Get("releves", "RepertoireDeSauvegarde").empty());
    EXPECT_TRUE(Sink.fLines.empty());
}

} // namespace test_ini
