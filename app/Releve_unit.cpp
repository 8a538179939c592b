#include "app/Releve_unit.h"

TReleve_Form* Releve_Form = nullptr;

TReleve_Form::TReleve_Form(QWidget* Parent) : TForm(Parent)
{
    SetCaption("Releve");
    FormCreate();
}

void TReleve_Form::FormCreate() { show(); }
