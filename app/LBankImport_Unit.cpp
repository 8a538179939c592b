/*
 * Makes the main form the dialog's Qt parent, so the form's destruction deletes it.
 */
#include "app/LBankImport_Unit.h"

#include "app/corvane_client_unit.h"
TBankImport_Form::TBankImport_Form(TCorvane_Form& Main) : QDialog(&Main) { }
