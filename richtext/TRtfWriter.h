#pragma once
// Writes a QTextDocument as an RTF document: fonts, colours, paragraphs with their
// alignment, indents, spacing and tab stops, character formats, and tables with their
// column widths, borders, shading and merged cells. The output begins exactly with
// {\rtf1\ansi\ansicpg1252\deff0 followed by the font table, so that control words can
// be inserted before \deff0. Text outside printable ASCII is written as \uN with a
// Windows-1252 fallback byte.
#include <string>

class QTextDocument;

std::string WriteRtf(const QTextDocument& Doc);
