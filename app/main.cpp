#include <QApplication>

#include "app/CorvaneProgram.h"

int main(int argc, char** argv)
{
    // Messenger is constant-initialised: it exists before anything below runs.
    QApplication Application(argc, argv);
    TCorvaneProgram Program;
    Program.CreateWindows();
    const int Code = Program.Run();
    Program.Stop();
    return Code;
}
