/*
 * Builds the trace window and shows it as soon as it is constructed. The controls come first and
 * the messenger is given the window as its sink only afterwards, because the sink methods use the
 * memo and the labels without checking them. The destructor detaches the sink.
 */
#include "app/ltrace_form.h"

#include "toolkit/TKeyboard.h"

TTrace_Form* Trace_Form = nullptr;

namespace {
struct TLabelPlace {
    int Left;
    int Top;
};
constexpr std::array<TLabelPlace, 10> LabelPlaces{{
    {13, 12},
    {13, 32},
    {153, 8},
    {151, 32},
    {13, 56},
    {151, 56},
    {13, 80},
    {153, 80},
    {13, 104},
    {151, 104},
}};
} // namespace

TTrace_Form::TTrace_Form(QWidget* Parent) : TForm(Parent)
{
    SetCaption("Trace");
    MakeChildWindow(this);
    SetPosition(355, 101);
    SetClientSize(554, 300);

    for (size_t I = 0; I < Labels.size(); ++I)
        Labels[I] = new TLabel(this, "Label" + std::to_string(I + 1), LabelPlaces[I].Left, LabelPlaces[I].Top);

    // Created after the labels: the memo covers Label7 to Label10, as the layout has it.
    Trace_Memo = new TMemo(this);
    Trace_Memo->setMaximumBlockCount(MaxLines);
    SetBounds(Trace_Memo, 8, 80, 537, 216);

    Button1 = new TButton(this, "clear", 272, 32, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TTrace_Form::Button1Click);

    Messenger.AttachSink(this);
    FormCreate();
}

TTrace_Form::~TTrace_Form()
{
    Messenger.DetachSink(this);
    // The global may already point to another window, so it is cleared only when it names this
    // one.
    if (Trace_Form == this)
        Trace_Form = nullptr;
}

void TTrace_Form::FormCreate() { show(); }

void TTrace_Form::Button1Click()
{
    Trace_Memo->Clear();
    Messenger.RestartTraceFile();
}

void TTrace_Form::AppendLine(const std::string& Line) { Trace_Memo->AppendLine(Line); }

std::vector<std::string> TTrace_Form::Lines() const { return Trace_Memo->Lines(); }

void TTrace_Form::SetLabelCaption(int Number, const std::string& Caption)
{
    // Labels count from 1 and the array from 0: 10 reaches Labels[9], while 0 or 11 is ignored.
    if (Number < 1 || Number > 10)
        return;
    TLabel* Label = Labels[static_cast<size_t>(Number - 1)];
    Label->SetCaption(Caption);
    // repaint() draws at once, so the caption shows even while long work keeps the event loop
    // waiting.
    Label->repaint();
}

void TTrace_Form::Repaint() { Trace_Memo->viewport()->repaint(); }
