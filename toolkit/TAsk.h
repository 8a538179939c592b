#pragma once
// Yes/no questions put to the user before an operation that is hard to take back. Tests
// answer them through SetAskAnswerer instead of a modal dialog.
#include <functional>
#include <string>

class QWidget;

// Shows the question in a modal dialog with "Oui" and "Non" ("Non" is the default button);
// true when the user answers "Oui".
bool AskYesNo(QWidget* Parent, const std::string& Caption, const std::string& Question);

// Answers every later question with this function instead of a dialog; an empty function
// brings the dialog back. The answerer sees the caption and the question in UTF-8.
using TAskAnswerer = std::function<bool(const std::string& Caption, const std::string& Question)>;
void SetAskAnswerer(TAskAnswerer Answerer);
