#include "app/corvane_client_unit.h"

TCorvane_Form* Corvane_Form = nullptr;

TCorvane_Form::TCorvane_Form(QWidget* Parent) : TForm(Parent)
{
    SetCaption("Corvane");
    FormCreate();
}

void TCorvane_Form::FormCreate() { setWindowState(Qt::WindowMaximized); }
