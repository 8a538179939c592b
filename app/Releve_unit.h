#pragma once
// The statement window: shows a statement received as RTF in an editable rich-text box,
// saves it as an .rtf file with an A4 page size, and opens it in a word processor.
#include <string>
#include <vector>

#include "toolkit/TControls.h"

class TPanel;
class TRichMemo;
class TSaveDialog;

class TReleve_Form final : public TForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TReleve_Form)
public:
    explicit TReleve_Form(QWidget* Parent = nullptr);

    // Reads the settings, sets up the save dialog and shows the window.
    void FormCreate();
    // Replaces the content by the statement RtfText and shows the window.
    void LoadReleve(const std::string& RtfText);
    // Writes the box's content as RTF, with the A4 page size inserted, to FileName.
    // False (reported) when the file cannot be written.
    bool SaveToFile(const std::string& FileName);
    void Releve_SauverEnRTF_ButtonClick();
    void Imprimer_ButtonClick();

    TRichMemo* RichMemo1 = nullptr;
    TPanel* Panel1 = nullptr;
    TButton* Imprimer_Button = nullptr;
    TButton* Releve_SauverEnRTF_Button = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;

    // Where statements are written; ends with its separator when it comes from the dialog.
    std::string SaveDirectory;
    // The word processor started on a saved statement (setting "TraitementDeTexte" of
    // section "releves"), and the arguments that precede the file name.
    std::string WordProcessor;
    std::vector<std::string> WordProcessorArguments;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void OpenInWordProcessor(const std::string& FileName);
};

extern TReleve_Form* Releve_Form;
