/*
 * Puts a question through one replaceable function shared by the whole process: when it is set it
 * answers at once, otherwise a modal message box runs and the button clicked becomes the result.
 */
#include "toolkit/TAsk.h"

#include <QMessageBox>
#include <QPushButton>

#include "toolkit/TControls.h"
#include "toolkit/TKeyboard.h"

namespace {
TAskAnswerer& Answerer()
{
    static TAskAnswerer Instance;
    return Instance;
}
} // namespace

bool AskYesNo(QWidget* Parent, const std::string& Caption, const std::string& Question)
{
    if (Answerer())
        return Answerer()(Caption, Question);
    // Back to the control the question came from once it is answered.
    const TKeyboardReturn Back(Parent);
    // Built after Back and so destroyed before it: the box is gone when Back's destructor runs.
    QMessageBox Box(QMessageBox::Question, ToQString(Caption), ToQString(Question), QMessageBox::NoButton, Parent);
    QPushButton* Yes = Box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton* No = Box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    // "Non" is both the default and the escape button, so Enter pressed straight away, Escape or
    // closing the box returns false.
    Box.setDefaultButton(No);
    Box.setEscapeButton(No);
    Box.exec();
    return Box.clickedButton() == Yes;
}

void SetAskAnswerer(TAskAnswerer NewAnswerer) { Answerer() = std::move(NewAnswerer); }
