#pragma once
// The trace window: the trace lines, ten status labels and the "clear" button. While it
// exists it is the messenger's sink.
#include <array>

#include "base/ltrace_unit.h"
#include "toolkit/TControls.h"
#include "toolkit/TMemo.h"

class TTrace_Form final : public TForm, public TTraceSink {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTrace_Form)
public:
    explicit TTrace_Form(QWidget* Parent = nullptr);
    ~TTrace_Form() override;

    void FormCreate();
    void Button1Click();

    // Lines the window keeps: past it the oldest go (the file keeps them).
    static constexpr int MaxLines = 5000;

    // TTraceSink
    void AppendLine(const std::string& Line) override;
    std::vector<std::string> Lines() const override;
    void SetLabelCaption(int Number, const std::string& Caption) override;
    void Repaint() override;

    TMemo* Trace_Memo = nullptr;
    std::array<TLabel*, 10> Labels{}; // Label1 .. Label10
    TButton* Button1 = nullptr;
};

// Created by the main routine after the main window; null before and after.
extern TTrace_Form* Trace_Form;
