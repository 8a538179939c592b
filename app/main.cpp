#include <QApplication>
#include <QLocale>

#include "app/LProgram_Unit.h"
#include "text/LString_Manager_unit.h"

int main(int argc, char** argv)
{
    // Messenger and StringManager are module-level objects: they exist before anything below runs.
    QApplication Application(argc, argv);
    // Amounts are typed with the user's own decimal mark.
    const QString Mark = QLocale::system().decimalPoint();
    StringManager.SetSystemDecimalSeparator(
        Mark.size() == 1 && Mark.at(0).unicode() < 0x80 ? static_cast<char>(Mark.at(0).unicode()) : '.');
    TProgram Program;
    Program.CreateWindows();
    const int Code = Program.Run();
    Program.Stop();
    return Code;
}
