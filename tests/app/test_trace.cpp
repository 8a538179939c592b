#include <chrono>
#include <fstream>
#include <thread>

#include <QTest>

#include <gtest/gtest.h>

#include "app/ltrace_form.h"
#include "base/ldebug_unit.h"
#include "tests/support/TestUtils.h"

namespace test_trace {

using TestUtils::ReadFile;

TEST(Join, PartsAreJoinedBySingleSpacesSkippingEmptyOnes)
{
    EXPECT_EQ(TMessenger::JoinParts({"Message", "", "id"}), "Message id");
    EXPECT_EQ(TMessenger::JoinParts({"", "b"}), " b");
    EXPECT_EQ(TMessenger::JoinParts({"a", -12, 7, ""}), "a -12 7");
    EXPECT_EQ(TMessenger::JoinParts({"lTypes_Unit:TMyList.Delete : Bad index ", 5}),
              "lTypes_Unit:TMyList.Delete : Bad index  5");
    EXPECT_EQ(TMessenger::JoinParts({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), "1 2 3 4 5 6 7 8 9");
}

TEST(Messenger, WithoutTraceWindowNothingIsWritten)
{
    ASSERT_EQ(Messenger.Sink(), nullptr);
    Messenger.Trace("dropped");
    Messenger.Error("dropped too");
    EXPECT_FALSE(std::filesystem::exists("trace.txt"));
}

TEST(TraceForm, LayoutAndCaptions)
{
    TTrace_Form Form;
    EXPECT_EQ(Form.Caption(), "Trace");
    EXPECT_EQ(Form.pos(), QPoint(355, 101));
    EXPECT_EQ(Form.size(), QSize(554, 300));
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.Trace_Memo->geometry(), QRect(8, 80, 537, 216));
    EXPECT_EQ(Form.Labels[2]->pos(), QPoint(153, 8));
    EXPECT_EQ(Form.Labels[9]->Caption(), "Label10");
    EXPECT_EQ(Form.Button1->Caption(), "clear");
    EXPECT_EQ(Form.Button1->geometry(), QRect(272, 32, 75, 25));
}

TEST(TraceForm, WarningsAndErrorsRewriteTheTraceFile)
{
    TTrace_Form Form;
    Messenger.Warning("x");
    EXPECT_EQ(Form.Trace_Memo->Lines(), (std::vector<std::string>{"---Warning---", "x"}));
    EXPECT_EQ(ReadFile("trace.txt"), "---Warning---\r\nx\r\n");

    Messenger.Trace("Message", "", "id");
    EXPECT_EQ(ReadFile("trace.txt"), "---Warning---\r\nx\r\n"); // a trace alone leaves the file
    Messenger.Error("lTypes_Unit:TMyList.Delete : Bad index ", 5);
    EXPECT_EQ(ReadFile("trace.txt"), "---Warning---\r\nx\r\nMessage id\r\n\r\n----------ERROR----------\r\n"
                                     "lTypes_Unit:TMyList.Delete : Bad index  5\r\n");

    QTest::mouseClick(Form.Button1, Qt::LeftButton);
    EXPECT_EQ(Form.Trace_Memo->LineCount(), 0);
    EXPECT_NE(ReadFile("trace.txt"), ""); // untouched until the next warning
    Messenger.Warning("clé", "é");
    EXPECT_EQ(ReadFile("trace.txt"), "---Warning---\r\nclé é\r\n");
}

// The file is appended to after the window's first report, not rewritten whole at each.
TEST(TraceForm, LaterReportsAreAppendedToTheTraceFile)
{
    TTrace_Form Form;
    Messenger.Warning("premier");
    ASSERT_EQ(ReadFile("trace.txt"), "---Warning---\r\npremier\r\n");
    {
        std::ofstream Out("trace.txt", std::ios::binary | std::ios::app);
        Out << "ecrit ailleurs\r\n";
    }
    Messenger.Trace("suite");
    Messenger.Error("second");
    EXPECT_EQ(ReadFile("trace.txt"), "---Warning---\r\npremier\r\necrit ailleurs\r\nsuite\r\n\r\n"
                                     "----------ERROR----------\r\nsecond\r\n");
}

// A flood of errors: a few a second are written, window and file alike, the others counted
// in one line once their second is over; the window keeps a bounded number of lines.
TEST(TraceForm, AFloodOfErrorsIsCountedAndTheWindowBounded)
{
    TTrace_Form Form;
    constexpr int Flood = 5000;
    for (int I = 0; I < Flood; ++I)
        Messenger.Error("TClientCommunicator.SocketReceive : fragment ignore :", I);
    const auto Banners = [](const std::string& Text) {
        int N = 0;
        for (size_t At = Text.find("----------ERROR"); At != std::string::npos;
             At = Text.find("----------ERROR", At + 1))
            ++N;
        return N;
    };
    const int Written = Banners(ReadFile("trace.txt"));
    EXPECT_GE(Written, 1);
    EXPECT_LE(Written, 2 * TMessenger::MaxReportsPerSecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Messenger.Tick();
    const std::string Text = ReadFile("trace.txt");
    const size_t Count = Text.find("TMessenger : ");
    ASSERT_NE(Count, std::string::npos) << Text;
    EXPECT_EQ(Banners(Text) + std::stoi(Text.substr(Count + 13)), Flood);

    for (int I = 0; I < TTrace_Form::MaxLines + 100; ++I)
        Messenger.Trace("ligne", I);
    EXPECT_EQ(Form.Trace_Memo->LineCount(), TTrace_Form::MaxLines);
    EXPECT_EQ(Form.Trace_Memo->Lines().back(), "ligne " + std::to_string(TTrace_Form::MaxLines + 99));
}

TEST(TraceForm, EmptyLinesAreKept)
{
    TTrace_Form Form;
    Messenger.Trace("");
    Messenger.Trace("");
    EXPECT_EQ(Form.Trace_Memo->Lines(), (std::vector<std::string>{"", ""}));
}

TEST(TraceForm, UnwritableTraceFileIsPassedOver)
{
    TTrace_Form Form;
    std::filesystem::create_directory("trace.txt"); // cannot be opened as a file
    Messenger.Error("still here");
    EXPECT_EQ(Form.Trace_Memo->Lines().back(), "still here");
    EXPECT_TRUE(std::filesystem::is_directory("trace.txt"));
}

TEST(TraceForm, SetLabelTargetsLabelsOneToTen)
{
    TTrace_Form Form;
    Messenger.SetLabel(2, "taille buffer :", 3);
    Messenger.SetLabel(10, "dix");
    Messenger.SetLabel(11, "none");
    Messenger.SetLabel(0, "none");
    EXPECT_EQ(Form.Labels[1]->Caption(), "taille buffer : 3");
    EXPECT_EQ(Form.Labels[9]->Caption(), "dix");
    for (size_t I = 0; I < 10; ++I)
        EXPECT_NE(Form.Labels[I]->Caption(), "none");
}

TEST(TraceForm, DestroyedWindowStopsReceiving)
{
    {
        TTrace_Form Form;
        EXPECT_EQ(Messenger.Sink(), &Form);
    }
    EXPECT_EQ(Messenger.Sink(), nullptr);
    Messenger.Warning("after");
    EXPECT_FALSE(std::filesystem::exists("trace.txt"));
}

TEST(DebugManager, HasNoEffect)
{
    TestUtils::TRecordingSink Sink;
    TDebugManager Manager("Corvane", "127.0.0.1", 1111);
    Manager.EnterMethod("TCorvane_Form.FormCreate");
    Manager.ExitMethod("TCorvane_Form.FormCreate");
    EXPECT_TRUE(Sink.fLines.empty());
}

} // namespace test_trace
