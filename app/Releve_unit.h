#pragma once
// The statement window.
#include "toolkit/TControls.h"

class TReleve_Form final : public TForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TReleve_Form)
public:
    explicit TReleve_Form(QWidget* Parent = nullptr);
    void FormCreate();
};

extern TReleve_Form* Releve_Form;
