/*
 * A rich-text box that fills its document through ReadRtf and gives it back through WriteRtf.
 */
#include "toolkit/TRichMemo.h"

#include <QPalette>

#include "richtext/TRtfWriter.h"
#include "toolkit/TControls.h"

TRichMemo::TRichMemo(QWidget* Parent) : QTextEdit(Parent)
{
    setAcceptRichText(true);
    setReadOnly(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves to the next control instead of entering a tab character.
    setTabChangesFocus(true);
    // The selection stays visible when the box loses the focus.
    QPalette P = palette();
    P.setColor(QPalette::Inactive, QPalette::Highlight, P.color(QPalette::Active, QPalette::Highlight));
    P.setColor(QPalette::Inactive, QPalette::HighlightedText, P.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(P);
}

TRtfReadResult TRichMemo::LoadRtf(const std::string& Rtf)
{
    TRtfReadResult Result = ReadRtf(Rtf, document());
    // ReadRtf leaves the document cleared when the text is not RTF, so the raw text takes its
    // place.
    if (!Result.IsRtf)
        setPlainText(ToQString(Rtf));
    moveCursor(QTextCursor::Start);
    return Result;
}

std::string TRichMemo::Rtf() const { return WriteRtf(*document()); }
