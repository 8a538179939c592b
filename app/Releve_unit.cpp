#include "app/Releve_unit.h"

#include <QEventLoop>
#include <QProcess>
#include <QResizeEvent>
#include <fstream>

#include "text/lIni_Manager_Unit.h"
#include "base/ltrace_unit.h"
#include "rtf/TRtfEncoding.h"
#include "text/LString_Manager_unit.h"
#include "toolkit/TPanel.h"
#include "toolkit/TRichMemo.h"
#include "toolkit/TSaveDialog.h"

TReleve_Form* Releve_Form = nullptr;

namespace {

const char* const SettingsFile = "./Data/Parametres.ini";
const char* const Section = "releves";
const char* const WordProcessorKey = "TraitementDeTexte";

// Margins kept between the text box and the window's right and bottom edges.
constexpr int MemoRightMargin = 4;
constexpr int MemoBottomMargin = 2;

// A setting that may be absent without a warning: the word processor has a default.
std::string OptionalSetting(const TIniManager& Ini, const std::string& SectionName, const std::string& Key)
{
    const TIniSection* S = Ini.GetSection(Ini.FindSection(SectionName));
    if (!S || S->Name != SectionName || !S->Pairs)
        return {};
    const int Pos = S->Pairs->FindKey(Key);
    if (Pos < 0 || Pos >= S->Pairs->getCount() || S->Pairs->GetPair(Pos)->Key != Key)
        return {};
    return S->Pairs->GetPair(Pos)->Value;
}

// The directory part of a path, up to and including its last separator.
std::string DirectoryOf(const std::string& FileName)
{
#ifdef Q_OS_WIN
    const size_t Last = FileName.find_last_of("\\/");
#else
    const size_t Last = FileName.find_last_of('/');
#endif
    return Last == std::string::npos ? std::string() : FileName.substr(0, Last + 1);
}

} // namespace

TReleve_Form::TReleve_Form(QWidget* Parent) : TForm(Parent)
{
    SetCaption("Releve");
    SetPosition(19, 79);
    SetClientSize(912, 594);

    RichMemo1 = new TRichMemo(this);
    SetBounds(RichMemo1, 4, 48, 904, 544);
    Panel1 = new TPanel(this, 4, 8, 348, 32);
    Imprimer_Button = new TButton(Panel1, "Ouvrir avec OpenOffice", 8, 0, 176, 25);
    Releve_SauverEnRTF_Button = new TButton(Panel1, "Sauver en .rtf", 208, 0, 131, 25);
    setTabOrder(RichMemo1, Releve_SauverEnRTF_Button);
    setTabOrder(Releve_SauverEnRTF_Button, Imprimer_Button);
    SaveDialog1 = new TSaveDialog(this);

    connect(Imprimer_Button, &QPushButton::clicked, this, [this] { Imprimer_ButtonClick(); });
    connect(Releve_SauverEnRTF_Button, &QPushButton::clicked, this, [this] { Releve_SauverEnRTF_ButtonClick(); });

    FormCreate();
}

void TReleve_Form::FormCreate()
{
    TIniManager Ini(SettingsFile);
    SaveDirectory = Ini.Get(Section, "RepertoireDeSauvegarde");
    WordProcessor = OptionalSetting(Ini, Section, WordProcessorKey);
    if (WordProcessor.empty()) {
#ifdef Q_OS_WIN
        WordProcessor = "C:\\Program Files\\OpenOffice.org 3\\program\\swriter.exe";
#else
        WordProcessor = "soffice";
        WordProcessorArguments = {"--writer"};
#endif
    }
    show();
    SaveDialog1->Filter = "RTF file|*.rtf";
    SaveDialog1->DefaultExt = "rtf";
    SaveDialog1->InitialDir = SaveDirectory;
    activateWindow();
}

void TReleve_Form::LoadReleve(const std::string& RtfText)
{
    const TRtfReadResult Result = RichMemo1->LoadRtf(RtfText);
    if (!Result.IsRtf)
        Messenger.Warning("TReleve_Form.LoadReleve: le releve recu n'est pas du RTF, montre tel quel");
    for (const std::string& Problem : Result.Warnings)
        Messenger.Warning("TReleve_Form.LoadReleve: RTF:", Problem);
    show();
    raise();
    activateWindow();
}

bool TReleve_Form::SaveToFile(const std::string& FileName)
{
    const std::string Text = RichMemo1->Rtf();
    const std::string Output = RtfEncoding::InsertPageSize(Text);
    std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
    File << Output << "\r\n";
    File.close();
    if (!File) {
        Messenger.Error("TReleve_Form.SaveToFile: impossible d'ecrire le fichier", FileName);
        return false;
    }
    return true;
}

void TReleve_Form::Releve_SauverEnRTF_ButtonClick()
{
    if (!SaveDialog1->Execute())
        return;
    SaveToFile(SaveDialog1->FileName);
    SaveDirectory = DirectoryOf(SaveDialog1->FileName);
}

void TReleve_Form::Imprimer_ButtonClick()
{
    std::string FileName;
    bool Saved = false;
    if (!SaveDirectory.empty()) {
        FileName = SaveDirectory + "Releve.rtf";
        Saved = SaveToFile(FileName);
    } else {
        if (!SaveDialog1->Execute())
            return;
        FileName = SaveDialog1->FileName;
        Saved = SaveToFile(FileName);
        SaveDirectory = DirectoryOf(FileName);
    }
    if (Saved)
        OpenInWordProcessor(FileName);
}

// Starts the word processor without a shell, the file name being one argument whatever it
// holds, and waits for it to end. The windows keep painting meanwhile but take no input.
void TReleve_Form::OpenInWordProcessor(const std::string& FileName)
{
    QStringList Arguments;
    for (const std::string& A : WordProcessorArguments)
        Arguments.append(ToQString(A));
    Arguments.append(ToQString(FileName));

    QProcess Process;
    Process.setProgram(ToQString(WordProcessor));
    Process.setArguments(Arguments);
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop Loop;
    connect(&Process, &QProcess::finished, &Loop, [&Loop] { Loop.quit(); });
    connect(&Process, &QProcess::errorOccurred, &Loop, [&Loop](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart)
            Loop.quit();
    });
    Process.start();
    if (Process.state() != QProcess::NotRunning)
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (Process.error() == QProcess::FailedToStart)
        Messenger.Error("TReleve_Form.Imprimer_ButtonClick: impossible de lancer le traitement de texte",
                        WordProcessor, FromQString(Process.errorString()));
}

void TReleve_Form::resizeEvent(QResizeEvent* Event)
{
    TForm::resizeEvent(Event);
    if (!RichMemo1)
        return;
    // The text box follows the window's size.
    const QSize Size = Event->size();
    RichMemo1->resize(std::max(0, Size.width() - RichMemo1->x() - MemoRightMargin),
                      std::max(0, Size.height() - RichMemo1->y() - MemoBottomMargin));
}
