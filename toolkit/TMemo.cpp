/*
 * A plain-text box handled as a list of lines, one text block per line. fEmpty tells a box without
 * lines from one that holds a single empty line, so LineCount and Lines test it before they look
 * at the document.
 */
#include "toolkit/TMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "toolkit/TControls.h"

TMemo::TMemo(QWidget* Parent) : QPlainTextEdit(Parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TMemo::AppendLine(const std::string& Line)
{
    if (fEmpty) {
        setPlainText(ToQString(Line));
        fEmpty = false;
    } else {
        // appendPlainText skips empty text; a cursor keeps empty lines.
        QTextCursor Cursor(document());
        Cursor.movePosition(QTextCursor::End);
        Cursor.insertBlock();
        Cursor.insertText(ToQString(Line));
        // Checked after the line went in: a view that was at the bottom is now one step short and
        // follows, while one scrolled further up stays put.
        if (verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 1)
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void TMemo::Clear()
{
    clear();
    fEmpty = true;
}

int TMemo::LineCount() const { return fEmpty ? 0 : document()->blockCount(); }

std::vector<std::string> TMemo::Lines() const
{
    std::vector<std::string> Result;
    if (fEmpty)
        return Result;
    Result.reserve(static_cast<size_t>(document()->blockCount()));
    for (QTextBlock B = document()->begin(); B.isValid(); B = B.next())
        Result.push_back(FromQString(B.text()));
    return Result;
}

void TMemo::SetText(const std::string& Text)
{
    setPlainText(ToQString(Text));
    fEmpty = Text.empty();
}
