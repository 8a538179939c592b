#include "app/CorvaneProgram.h"

#include <QApplication>

#include "app/Releve_unit.h"
#include "app/corvane_client_unit.h"
#include "app/ltrace_form.h"

TCorvaneProgram::TCorvaneProgram() = default;

TCorvaneProgram::~TCorvaneProgram() { Stop(); }

void TCorvaneProgram::CreateWindows()
{
    // The other windows outlive a closed main window only until the loop ends.
    QApplication::setQuitOnLastWindowClosed(false);

    fMain = std::make_unique<TCorvane_Form>();
    Corvane_Form = fMain.get();
    // exit(), not quit(): quit() would first try to close the other windows, which only hide.
    fMain->OnClose = [] { QCoreApplication::exit(0); };
    fMain->show();

    fTrace = std::make_unique<TTrace_Form>();
    Trace_Form = fTrace.get();

    fReleve = std::make_unique<TReleve_Form>();
    Releve_Form = fReleve.get();

    // The other two open behind the main window, where the work is.
    fMain->raise();
    fMain->activateWindow();
}

int TCorvaneProgram::Run() { return QApplication::exec(); }

void TCorvaneProgram::Stop()
{
    Releve_Form = nullptr;
    fReleve.reset();
    Trace_Form = nullptr;
    fTrace.reset();
    Corvane_Form = nullptr;
    fMain.reset();
}
