#pragma once
// The statement window: shows a statement received as RTF in an editable rich-text box,
// saves it as an .rtf file with an A4 page size, opens it in a word processor, saves it as
// PDF and prints it (A4, with the statement's own margins).
#include <functional>
#include <string>
#include <vector>

#include <QMarginsF>

#include "toolkit/TControls.h"

class QPrinter;
class TPanel;
class TRichMemo;
class TSaveDialog;
class TStatusLine;

class TReleve_Form final : public TForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TReleve_Form)
public:
    explicit TReleve_Form(QWidget* Parent = nullptr);

    // Reads the settings, sets up the save dialog and shows the window.
    void FormCreate();
    // Replaces the content by the statement RtfText and shows the window. Key names the
    // statement (a customer code or a statement key) in the file names proposed.
    void LoadReleve(const std::string& RtfText, const std::string& Key = std::string());
    // "Releve_<key>_<yyyy-mm-dd>.<Extension>" for today; characters that a file name cannot
    // hold become "_".
    std::string SuggestedFileName(const std::string& Extension) const;
    // Writes the box's content as RTF, with the A4 page size inserted, to FileName.
    // False (reported) when the file cannot be written.
    bool SaveToFile(const std::string& FileName);
    // Writes the content as a PDF file (A4, the statement's margins). False (reported) when
    // the file cannot be written.
    bool SaveToPdf(const std::string& FileName);
    // Lays the content out on Printer: A4, portrait, the statement's margins.
    void PrintTo(QPrinter& Printer) const;
    void Releve_SauverEnRTF_ButtonClick();
    void Imprimer_ButtonClick();
    void EnregistrerPDF_ButtonClick();
    void ImprimerPapier_ButtonClick();

    TRichMemo* RichMemo1 = nullptr;
    TPanel* Panel1 = nullptr;
    TButton* Imprimer_Button = nullptr;
    TButton* Releve_SauverEnRTF_Button = nullptr;
    TButton* EnregistrerPDF_Button = nullptr;
    TButton* ImprimerPapier_Button = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;
    TSaveDialog* SavePdfDialog = nullptr;
    // What went wrong (a file not written, a word processor that did not start) and what
    // was done, along the bottom of the window.
    TStatusLine* Status_Line = nullptr;

    // The key of the statement shown (customer code or statement key); may be empty.
    std::string StatementKey;
    // Page margins of the statement shown, from its \margl, \margr, \margt and \margb
    // (twips; RTF's defaults when it has none).
    QMarginsF MarginsTwips{1800, 1440, 1800, 1440};
    // Chooses the printer for "Imprimer"; false cancels. Qt's print dialog unless replaced
    // (tests answer here).
    std::function<bool(QPrinter&)> OnChoosePrinter;

    // Where statements are written; ends with its separator when it comes from the dialog.
    std::string SaveDirectory;
    // The word processor started on a saved statement (setting "TraitementDeTexte" of
    // section "releves"), and the arguments that precede the file name.
    std::string WordProcessor;
    std::vector<std::string> WordProcessorArguments;
    // A word processor that stops with an error within this time is reported; one still
    // running then is reminded of, since no window of it may have come (milliseconds; the
    // windows made after a change of it use the new value, and tests shorten it).
    static inline int WordProcessorWatchMs = 5000;
    // The file "Imprimer" proposes when printing into a file: the save dialogs' folder (the
    // working directory until one was chosen) and the statement's name.
    std::string PrintFileName() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void OpenInWordProcessor(const std::string& FileName);
    static constexpr int kWordProcessorStartMs = 3000;
};

extern TReleve_Form* Releve_Form;
