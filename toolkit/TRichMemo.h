#pragma once
// Editable rich-text box whose whole content is loaded from RTF text and given back as
// RTF text. Texts cross this layer as UTF-8 byte strings (RTF itself is bytes).
#include <string>

#include <QTextEdit>

#include "richtext/TRtfReader.h"

class TRichMemo final : public QTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRichMemo)
public:
    explicit TRichMemo(QWidget* Parent);

    // Replaces the whole content by the document Rtf describes. Text that is not RTF is
    // shown as it stands (UTF-8). The result says what the reader found wrong.
    TRtfReadResult LoadRtf(const std::string& Rtf);
    // The whole content, the user's edits included, as an RTF document.
    std::string Rtf() const;
};
