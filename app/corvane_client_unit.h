#pragma once
// The main window.
#include "toolkit/TControls.h"

class TCorvane_Form final : public TForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCorvane_Form)
public:
    explicit TCorvane_Form(QWidget* Parent = nullptr);
    void FormCreate();
};

extern TCorvane_Form* Corvane_Form;
