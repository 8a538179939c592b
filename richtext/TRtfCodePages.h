#pragma once
// Code pages of RTF text: which one a character set or a header word selects, and how
// its bytes become characters.
#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <QString>
#include <QStringDecoder>

namespace RtfCodePages {

// The code page of an RTF \fcharset value; 0 when the set names none (symbol fonts, default).
int FromCharset(int Charset);

} // namespace RtfCodePages

// Decodes byte runs of several code pages. Single-byte pages go through a table built
// once; bytes of a double-byte page are held until Flush (or a byte of another page),
// so a lead byte and its trail byte may arrive in separate escapes.
class TRtfDecoder final {
public:
    TRtfDecoder();
    ~TRtfDecoder();
    TRtfDecoder(const TRtfDecoder&) = delete;
    TRtfDecoder& operator=(const TRtfDecoder&) = delete;

    // Unknown code pages fall back to Windows-1252.
    void Append(int CodePage, std::string_view Bytes, QString& Out);
    // Ends a double-byte sequence: an unfinished one gives U+FFFD.
    void Flush(QString& Out);

private:
    struct TPage {
        bool SingleByte = true;
        std::array<char16_t, 256> Table{}; // 0: the byte gives no character
        QStringDecoder Decoder;
    };
    TPage& Page(int CodePage);

    std::unordered_map<int, std::unique_ptr<TPage>> fPages;
    TPage* fPending = nullptr; // double-byte page whose bytes wait in fPendingBytes
    QByteArray fPendingBytes;
};
