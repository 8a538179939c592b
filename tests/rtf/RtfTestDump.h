#pragma once
// A canonical text picture of a QTextDocument (blocks, formats, tables) so that tests can
// compare documents structurally and show the difference when they fail.
#include <string>

#include <QTextDocument>

std::string DumpDocument(const QTextDocument& Doc);
// The text of cell (Row, Col), its paragraphs joined by '\n'.
std::string CellText(const QTextDocument& Doc, int Table, int Row, int Col);
