/*
 * Declares a non-copyable dialog that needs an existing main form to be built.
 */
#pragma once
#include <QDialog>
class TCorvane_Form;
class TBankImport_Form final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBankImport_Form)
public:
    explicit TBankImport_Form(TCorvane_Form& Main);
};
