#include "app/Releve_unit.h"

#include <cctype>
#include <fstream>
#include <memory>
#include <string_view>

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include "base/ltrace_unit.h"
#include "rtf/TRtfEncoding.h"
#include "text/LString_Manager_unit.h"
#include "text/lIni_Manager_Unit.h"
#include "toolkit/TKeyboard.h"
#include "toolkit/TPanel.h"
#include "toolkit/TRichMemo.h"
#include "toolkit/TSaveDialog.h"
#include "toolkit/TStatusLine.h"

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

// The value of control word Word (such as "\\margl") in Rtf, or Default when absent.
double ControlWordValue(const std::string& Rtf, const std::string& Word, double Default)
{
    size_t Pos = 0;
    while ((Pos = Rtf.find(Word, Pos)) != std::string::npos) {
        Pos += Word.size();
        size_t End = Pos;
        while (End < Rtf.size() && End - Pos < 6 && Rtf[End] >= '0' && Rtf[End] <= '9')
            ++End;
        // "\\marglsxn" and the like are other words.
        if (End > Pos && (End == Rtf.size() || !std::isalpha(static_cast<unsigned char>(Rtf[End]))))
            return std::stod(Rtf.substr(Pos, End - Pos));
    }
    return Default;
}

constexpr double kMillimetresPerTwip = 25.4 / 1440.0;

} // namespace

TReleve_Form::TReleve_Form(QWidget* Parent) : TForm(Parent)
{
    SetCaption("Releve");
    MakeChildWindow(this);
    SetPosition(19, 79);
    SetClientSize(912, 594);

    RichMemo1 = new TRichMemo(this);
    SetBounds(RichMemo1, 4, 48, 904, 544);
    Panel1 = new TPanel(this, 4, 8, 620, 32);
    // Each button has its letter (Alt+O, S, E, I): the window is worked from the keyboard.
    Imprimer_Button = new TButton(Panel1, "Ouvrir avec &OpenOffice", 8, 0, 176, 25);
    Releve_SauverEnRTF_Button = new TButton(Panel1, "&Sauver en .rtf", 208, 0, 131, 25);
    EnregistrerPDF_Button = new TButton(Panel1, "&Enregistrer en PDF", 363, 0, 141, 25);
    ImprimerPapier_Button = new TButton(Panel1, "&Imprimer", 528, 0, 85, 25);
    setTabOrder(RichMemo1, Releve_SauverEnRTF_Button);
    setTabOrder(Releve_SauverEnRTF_Button, Imprimer_Button);
    setTabOrder(Imprimer_Button, EnregistrerPDF_Button);
    setTabOrder(EnregistrerPDF_Button, ImprimerPapier_Button);
    SaveDialog1 = new TSaveDialog(this);
    SavePdfDialog = new TSaveDialog(this);
    // The status line sits below the text box, which keeps its size.
    Status_Line = new TStatusLine(this);
    SetClientSize(912, 594 + Status_Line->height());

    connect(Imprimer_Button, &QPushButton::clicked, this, [this] { Imprimer_ButtonClick(); });
    connect(Releve_SauverEnRTF_Button, &QPushButton::clicked, this, [this] { Releve_SauverEnRTF_ButtonClick(); });
    connect(EnregistrerPDF_Button, &QPushButton::clicked, this, [this] { EnregistrerPDF_ButtonClick(); });
    connect(ImprimerPapier_Button, &QPushButton::clicked, this, [this] { ImprimerPapier_ButtonClick(); });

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
    SavePdfDialog->Filter = "Fichier PDF|*.pdf";
    SavePdfDialog->DefaultExt = "pdf";
    SavePdfDialog->InitialDir = SaveDirectory;
    activateWindow();
}

void TReleve_Form::LoadReleve(const std::string& RtfText, const std::string& Key)
{
    StatementKey = Key;
    MarginsTwips = QMarginsF(ControlWordValue(RtfText, "\\margl", 1800), ControlWordValue(RtfText, "\\margt", 1440),
                             ControlWordValue(RtfText, "\\margr", 1800), ControlWordValue(RtfText, "\\margb", 1440));
    const TRtfReadResult Result = RichMemo1->LoadRtf(RtfText);
    if (!Result.IsRtf)
        Messenger.Warning("TReleve_Form.LoadReleve: le releve recu n'est pas du RTF, montre tel quel");
    for (const std::string& Problem : Result.Warnings)
        Messenger.Warning("TReleve_Form.LoadReleve: RTF:", Problem);
    show();
    raise();
    activateWindow();
}

std::string TReleve_Form::SuggestedFileName(const std::string& Extension) const
{
    std::string Key;
    for (const char C : StatementKey) {
        const unsigned char U = static_cast<unsigned char>(C);
        const bool Forbidden = U < 0x20 || std::string_view("/\\:*?\"<>|").find(C) != std::string_view::npos;
        Key += Forbidden ? '_' : C;
    }
    const std::string Today = FromQString(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    return "Releve_" + (Key.empty() ? std::string() : Key + "_") + Today + "." + Extension;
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
        Status_Line->ShowMessage("Impossible d'enregistrer " + FileName);
        return false;
    }
    return true;
}

void TReleve_Form::Releve_SauverEnRTF_ButtonClick()
{
    SaveDialog1->SuggestedName = SuggestedFileName("rtf");
    if (!SaveDialog1->Execute())
        return;
    if (SaveToFile(SaveDialog1->FileName))
        Status_Line->ShowMessage("Relevé enregistré : " + SaveDialog1->FileName, 10000);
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
        SaveDialog1->SuggestedName = SuggestedFileName("rtf");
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
// holds; the program goes on at once. Its first seconds are watched: one that stops at once
// with an error (no display it can use, a broken installation) would otherwise leave the
// user waiting for a window that never comes.
void TReleve_Form::OpenInWordProcessor(const std::string& FileName)
{
    QStringList Arguments;
    for (const std::string& A : WordProcessorArguments)
        Arguments.append(ToQString(A));
    Arguments.append(ToQString(FileName));
    // Owned by itself: deleted once it ends. A word processor still open when the program
    // ends keeps running.
    auto* Process = new QProcess;
    Process->setStandardOutputFile(QProcess::nullDevice());
    Process->setStandardErrorFile(QProcess::nullDevice());
    connect(Process, &QProcess::finished, Process, &QObject::deleteLater);
    Process->start(ToQString(WordProcessor), Arguments);
    if (!Process->waitForStarted(kWordProcessorStartMs)) {
        delete Process;
        Messenger.Error("TReleve_Form.Imprimer_ButtonClick: impossible de lancer le traitement de texte",
                        WordProcessor);
        Status_Line->ShowMessage("Impossible de lancer le traitement de texte " + WordProcessor);
        return;
    }
    QElapsedTimer Started;
    Started.start();
    const int WatchMs = WordProcessorWatchMs;
    connect(Process, &QProcess::finished, this,
            [this, Started, WatchMs, FileName](int Code, QProcess::ExitStatus Status) {
                if (Started.elapsed() > WatchMs || (Status == QProcess::NormalExit && Code == 0))
                    return;
                Messenger.Error("TReleve_Form.Imprimer_ButtonClick: le traitement de texte s'est arrete aussitot, code",
                                Code);
                Status_Line->ShowMessage("Le traitement de texte " + WordProcessor + " s'est arrêté aussitôt (code " +
                                         std::to_string(Code) + ") sans montrer le relevé. Ouvrez " + FileName +
                                         " vous-même, ou indiquez dans Data/Parametres.ini, section [releves], "
                                         "TraitementDeTexte=, un traitement de texte qui s'affiche sur ce poste.");
            });
    const std::string Opening = "Ouverture de " + FileName + " dans le traitement de texte";
    Status_Line->ShowMessage(Opening, 10000);
    // Whether the running program showed a window cannot be told from here: once the watch
    // is over, the user learns where the statement is, unless another message came meanwhile.
    QPointer<QProcess> Running(Process);
    QTimer::singleShot(WatchMs, this, [this, Running, Opening, FileName] {
        if (!Running || Running->state() == QProcess::NotRunning || Status_Line->Message() != Opening)
            return;
        Status_Line->ShowMessage("Le traitement de texte " + WordProcessor +
                                 " est lancé. Si le relevé ne s'affiche pas, ouvrez " + FileName +
                                 " vous-même, ou indiquez dans Data/Parametres.ini, section [releves], "
                                 "TraitementDeTexte=, un traitement de texte qui s'affiche sur ce poste.");
    });
}

namespace {

// Narrows the fixed columns of every table laid out wider than the page: a table drawn to
// the very edge of the text (as the servers write theirs) would otherwise lose its right
// border, past the printable area, to a rounding of a pixel or two.
void FitTablesToWidth(QTextDocument& Document)
{
    const double Available = Document.pageSize().width();
    QAbstractTextDocumentLayout* Layout = Document.documentLayout();
    for (QTextFrame* Frame : Document.rootFrame()->childFrames()) {
        auto* Table = qobject_cast<QTextTable*>(Frame);
        if (!Table)
            continue;
        const QRectF Box = Layout->frameBoundingRect(Table);
        if (Box.right() <= Available)
            continue;
        QTextTableFormat Format = Table->format();
        QList<QTextLength> Widths = Format.columnWidthConstraints();
        double Fixed = 0;
        for (const QTextLength& Width : Widths)
            if (Width.type() == QTextLength::FixedLength)
                Fixed += Width.rawValue();
        const double Excess = Box.right() - Available + 1;
        if (Fixed <= Excess)
            continue;
        const double Scale = (Fixed - Excess) / Fixed;
        for (QTextLength& Width : Widths)
            if (Width.type() == QTextLength::FixedLength)
                Width = QTextLength(QTextLength::FixedLength, Width.rawValue() * Scale);
        Format.setColumnWidthConstraints(Widths);
        Table->setFormat(Format);
    }
}

} // namespace

void TReleve_Form::PrintTo(QPrinter& Printer) const
{
    Printer.setPageSize(QPageSize(QPageSize::A4));
    Printer.setPageOrientation(QPageLayout::Portrait);
    Printer.setPageMargins(
        QMarginsF(MarginsTwips.left() * kMillimetresPerTwip, MarginsTwips.top() * kMillimetresPerTwip,
                  MarginsTwips.right() * kMillimetresPerTwip, MarginsTwips.bottom() * kMillimetresPerTwip),
        QPageLayout::Millimeter);
    // A copy laid out to the printable area, with no margin of its own: left alone,
    // QTextDocument::print adds 2 cm inside the printer's margins.
    std::unique_ptr<QTextDocument> Copy(RichMemo1->document()->clone());
    QTextFrameFormat Root = Copy->rootFrame()->frameFormat();
    Root.setMargin(0);
    Copy->rootFrame()->setFrameFormat(Root);
    const QRectF Area = Printer.pageLayout().paintRect(QPageLayout::Point);
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const double Dpi = Screen ? Screen->logicalDotsPerInchX() : 96.0;
    Copy->setPageSize(QSizeF(Area.width() * Dpi / 72.0, Area.height() * Dpi / 72.0));
    FitTablesToWidth(*Copy);
    Copy->print(&Printer);
}

std::string TReleve_Form::PrintFileName() const
{
    std::string Directory = SaveDirectory.empty() ? FromQString(QDir::currentPath()) : SaveDirectory;
    if (!Directory.empty() && Directory.back() != '/')
        Directory += '/';
    return Directory + SuggestedFileName("pdf");
}

bool TReleve_Form::SaveToPdf(const std::string& FileName)
{
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(ToQString(FileName));
    Printer.setDocName(ToQString(SuggestedFileName("pdf")));
    PrintTo(Printer);
    // QPrinter says nothing when it cannot open its file.
    const QFileInfo Written(ToQString(FileName));
    if (!Written.exists() || Written.size() == 0) {
        Messenger.Error("TReleve_Form.SaveToPdf: impossible d'ecrire le fichier", FileName);
        Status_Line->ShowMessage("Impossible d'enregistrer " + FileName);
        return false;
    }
    Status_Line->ShowMessage("Relevé enregistré en PDF : " + FileName, 10000);
    return true;
}

void TReleve_Form::EnregistrerPDF_ButtonClick()
{
    SavePdfDialog->SuggestedName = SuggestedFileName("pdf");
    if (!SavePdfDialog->Execute())
        return;
    // An existing file is replaced: remove it first so that a failed write is not hidden.
    QFile::remove(ToQString(SavePdfDialog->FileName));
    SaveToPdf(SavePdfDialog->FileName);
    SaveDirectory = DirectoryOf(SavePdfDialog->FileName);
    SavePdfDialog->InitialDir = SaveDirectory;
}

void TReleve_Form::ImprimerPapier_ButtonClick()
{
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setDocName(ToQString(SuggestedFileName("pdf")));
    bool Chosen = false;
    if (OnChoosePrinter) {
        Chosen = OnChoosePrinter(Printer);
    } else {
        const TKeyboardReturn Back(this);
        QPrintDialog Dialog(&Printer, this);
        // Printing into a file proposes the folder of the save dialogs, not the home folder.
        if (auto* File = Dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
            File->setText(ToQString(PrintFileName()));
        Chosen = Dialog.exec() == QDialog::Accepted;
    }
    if (!Chosen)
        return;
    PrintTo(Printer);
    Status_Line->ShowMessage("Relevé envoyé à l'imprimante " + FromQString(Printer.printerName()), 10000);
}

void TReleve_Form::resizeEvent(QResizeEvent* Event)
{
    TForm::resizeEvent(Event);
    if (!RichMemo1)
        return;
    // The text box follows the window's size.
    const QSize Size = Event->size();
    const int StatusHeight = Status_Line ? Status_Line->height() : 0;
    RichMemo1->resize(std::max(0, Size.width() - RichMemo1->x() - MemoRightMargin),
                      std::max(0, Size.height() - RichMemo1->y() - MemoBottomMargin - StatusHeight));
    if (Status_Line)
        Status_Line->setGeometry(0, Size.height() - StatusHeight, Size.width(), StatusHeight);
}
