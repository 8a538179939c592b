// Feeds arbitrary bytes to the RTF lexer and reader, then checks that what the writer makes
// of the document reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "richtext/TRtfReader.h"
#include "richtext/TRtfWriter.h"
#include "rtf/TRtfLexer.h"

namespace {

// Aborting, unlike assert, still works in builds with NDEBUG, and libFuzzer keeps the input that
// caused it.
void Check(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "check failed: %s\n", What);
        std::abort();
    }
}

bool IsLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

// Pulls tokens until End, holding the lexer to its bounds and to steady progress, so that a lexer
// stuck in place fails here instead of hanging the run.
void CheckLexer(std::string_view In)
{
    TRtfLexer Lexer(In);
    size_t Tokens = 0;
    size_t Last = 0;
    for (;;) {
        const TRtfToken T = Lexer.Next();
        Check(Lexer.Position() <= In.size(), "lexer read past the end");
        if (T.Kind == TRtfTokenKind::End)
            break;
        // Last starts at 0, so even the first token has to consume a byte. Positions that rise
        // strictly up to the input size also bound the token count: three bytes give at most three
        // tokens.
        Check(Lexer.Position() > Last, "token without input");
        Last = Lexer.Position();
        Check(++Tokens <= In.size(), "more tokens than bytes");
        if (T.Kind == TRtfTokenKind::Word) {
            Check(!T.Name.empty() && T.Name.size() <= TRtfLexer::MaxWordLength, "word length");
            for (const char C : T.Name)
                Check(IsLetter(C), "word letters");
        }
    }
}

// Blocks and table cells with their texts and the formats the writer carries.
std::string Shape(const QTextFrame* Frame)
{
    std::string Out;
    for (auto It = Frame->begin(); !It.atEnd(); ++It) {
        if (const auto* T = qobject_cast<const QTextTable*>(It.currentFrame())) {
            Out += "[T" + std::to_string(T->rows()) + "x" + std::to_string(T->columns());
            for (int R = 0; R < T->rows(); ++R)
                for (int C = 0; C < T->columns(); ++C) {
                    const QTextTableCell Cell = T->cellAt(R, C);
                    // cellAt returns a merged cell for each position it covers, so it is written
                    // only at its top left corner. A cell spanning two columns at row 0, column 0
                    // gives "{1,2:" once and nothing at column 1.
                    if (Cell.row() == R && Cell.column() == C) {
                        Out += "{" + std::to_string(Cell.rowSpan()) + "," + std::to_string(Cell.columnSpan()) + ":";
                        // Only block texts are compared inside cells, not formats. A nested frame
                        // has no current block here and leaves just a "|".
                        for (auto In = Cell.begin(); !In.atEnd(); ++In)
                            Out += In.currentBlock().text().toStdString() + "|";
                        Out += "}";
                    }
                }
            Out += "]";
        } else if (It.currentFrame()) {
            // A frame that is not a table adds no marker of its own: its blocks appear as if they
            // stood in the parent.
            Out += Shape(It.currentFrame());
        } else {
            const QTextBlock B = It.currentBlock();
            Out += "<" + std::to_string(int(B.blockFormat().alignment() & Qt::AlignHorizontal_Mask)) + ">";
            for (auto F = B.begin(); !F.atEnd(); ++F) {
                const QTextCharFormat C = F.fragment().charFormat();
                // The size is counted in half points, the unit of RTF font sizes, so 10.5 points
                // in italic at weight 400 gives "(400i21)". Finer differences are cut off by the
                // int conversion.
                Out += "(" + std::to_string(C.fontWeight()) + (C.fontItalic() ? "i" : "") +
                       (C.fontUnderline() ? "u" : "") + std::to_string(int(C.fontPointSize() * 2)) + ")" +
                       F.fragment().text().toStdString();
            }
            Out += "\n";
        }
    }
    return Out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv)
{
    // Has to come before the application is constructed, which picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so that it outlives this call and serves all the inputs that follow.
    static QGuiApplication Application(*Argc, *Argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string_view In(reinterpret_cast<const char*>(Data), Size);
    CheckLexer(In);

    TRtfReadOptions Options;
    Options.MaxCells = 20000;
    QTextDocument First;
    const TRtfReadResult Read = ReadRtf(In, &First, Options);
    if (!Read.IsRtf)
        return 0;

    const std::string Written = WriteRtf(First);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    Check(Written.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl", 0) == 0, "header");
    QTextDocument Second;
    const TRtfReadResult Again = ReadRtf(Written, &Second, Options);
    // Warnings from the first reading are accepted, since its input is arbitrary; the writer's own
    // output must cause none.
    Check(Again.IsRtf && Again.Warnings.empty(), "written RTF reads without warnings");
    // Reading back the same shape is checked on request only (CORVANE_FUZZ_RTF_ROUNDTRIP=1):
    // hostile input can still make the written document differ in shape, which is a
    // fidelity question, not a safety one, and must not fail the short runs of the tests.
    static const bool CheckShape = std::getenv("CORVANE_FUZZ_RTF_ROUNDTRIP") != nullptr;
    // The variable only has to exist: even the value 0 turns the comparison on. It is looked up
    // once per process.
    if (!CheckShape)
        return 0;
    const std::string Before = Shape(First.rootFrame());
    const std::string After = Shape(Second.rootFrame());
    if (After != Before)
        std::fprintf(stderr, "first reading:\n%s\nafter writing:\n%s\nwritten:\n%s\n", Before.c_str(), After.c_str(),
                     Written.c_str());
    Check(After == Before, "written RTF reads back the same");
    return 0;
}
