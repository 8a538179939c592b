#include "base/ltrace_unit.h"

#include <cstdio>
#include <memory>

constinit TMessenger Messenger;

std::string TMessenger::JoinParts(std::initializer_list<TMessagePart> Parts)
{
    std::string Line;
    bool First = true;
    for (const TMessagePart& Part : Parts) {
        if (First) {
            Line = Part.Text();
            First = false;
        } else if (!Part.Text().empty()) {
            Line += ' ';
            Line += Part.Text();
        }
    }
    return Line;
}

void TMessenger::TraceLine(const std::string& Line)
{
    if (fSink)
        fSink->AppendLine(Line);
}

void TMessenger::WarningLine(const std::string& Line)
{
    TraceLine("---Warning---");
    TraceLine(Line);
    SaveTrace();
}

void TMessenger::ErrorLine(const std::string& Line)
{
    TraceLine("");
    TraceLine("----------ERROR----------");
    TraceLine(Line);
    SaveTrace();
}

void TMessenger::SetLabelText(int Number, const std::string& Text)
{
    if (fSink && Number >= 1 && Number <= 10)
        fSink->SetLabelCaption(Number, Text);
}

void TMessenger::SaveTrace()
{
    if (!fSink)
        return;
    struct TFileCloser {
        void operator()(std::FILE* F) const { std::fclose(F); }
    };
    std::unique_ptr<std::FILE, TFileCloser> File(std::fopen("./trace.txt", "wb"));
    if (!File)
        return;
    std::string Content;
    for (const std::string& L : fSink->Lines()) {
        Content += L;
        Content += "\r\n";
    }
    std::fwrite(Content.data(), 1, Content.size(), File.get());
}

void TMessenger::RefreshTrace()
{
    if (fSink)
        fSink->Repaint();
}
