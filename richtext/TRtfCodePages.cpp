/*
 * Turns bytes of RTF text into Unicode characters, starting from a character set or code page
 * number. Append asks Page for the decoding data, which is made on first use and kept in fPages,
 * then either writes characters at once or leaves the bytes in fPendingBytes. Whoever adds text to
 * the same string by other means must call Flush first, or the held bytes come out after that
 * text.
 */
#include "richtext/TRtfCodePages.h"

#include "rtf/TRtfEncoding.h"

namespace {

const char* DecoderName(int CodePage)
{
    switch (CodePage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 866: return "IBM866";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    default: return nullptr;
    }
}

bool IsDoubleByte(int CodePage) { return CodePage == 932 || CodePage == 936 || CodePage == 949 || CodePage == 950; }

} // namespace

namespace RtfCodePages {

int FromCharset(int Charset)
{
    switch (Charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;
    }
}

} // namespace RtfCodePages

TRtfDecoder::TRtfDecoder() = default;
TRtfDecoder::~TRtfDecoder() = default;

// Pages sit behind unique_ptr, so the returned reference and fPending stay valid when the map
// grows and rehashes.
TRtfDecoder::TPage& TRtfDecoder::Page(int CodePage)
{
    auto Found = fPages.find(CodePage);
    if (Found != fPages.end())
        return *Found->second;
    auto Made = std::make_unique<TPage>();
    const char* Name = DecoderName(CodePage);
    if (Name && IsDoubleByte(CodePage)) {
        Made->Decoder = QStringDecoder(Name, QStringConverter::Flag::Stateless);
        // Without a converter for the name the page stays single-byte, and the block below builds
        // a Windows-1252 table for it, since it does not take a double-byte name.
        Made->SingleByte = !Made->Decoder.isValid();
    }
    if (Made->SingleByte) {
        QStringDecoder Single(Name && !IsDoubleByte(CodePage) ? Name : "windows-1252",
                              QStringConverter::Flag::Stateless);
        // Each byte is decoded by itself; one that does not give exactly one UTF-16 unit keeps
        // U+FFFD.
        for (int B = 0; B < 256; ++B) {
            char16_t C = 0xFFFD;
            if (Single.isValid()) {
                const char Byte = static_cast<char>(B);
                const QString One = Single.decode(QByteArrayView(&Byte, 1));
                if (One.size() == 1)
                    C = One.at(0).unicode();
            } else {
                C = RtfEncoding::FromCp1252(static_cast<unsigned char>(B));
            }
            // Some pages map bytes to control characters (IBM437 0x7F to U+001A): no text.
            Made->Table[static_cast<size_t>(B)] = C < 0x20 && C != '\t' ? 0 : C;
        }
    }
    TPage& Result = *Made;
    fPages.emplace(CodePage, std::move(Made));
    return Result;
}

void TRtfDecoder::Append(int CodePage, std::string_view Bytes, QString& Out)
{
    TPage& P = Page(CodePage);
    // Held bytes of another page come earlier in the text, so they must be written out before
    // these are handled.
    if (fPending && fPending != &P)
        Flush(Out);
    if (P.SingleByte) {
        for (const char B : Bytes)
            if (const char16_t C = P.Table[static_cast<unsigned char>(B)])
                Out.append(QChar(C));
        return;
    }
    fPending = &P;
    fPendingBytes.append(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

void TRtfDecoder::Flush(QString& Out)
{
    if (!fPending)
        return;
    // Stateless: an unfinished sequence at the end becomes U+FFFD.
    QString Decoded = fPending->Decoder.decode(fPendingBytes);
    // Separators and object characters would act as structure, not text, in a QTextDocument. The
    // swap is one for one. Tab is below 0x20 and is replaced here too, unlike in the single-byte
    // table.
    for (QChar& C : Decoded)
        if (C.unicode() < 0x20 || C == QChar::ParagraphSeparator || C == QChar::LineSeparator ||
            C.unicode() == 0xFDD0 || C.unicode() == 0xFDD1 || C == QChar::ObjectReplacementCharacter)
            C = QChar::ReplacementCharacter;
    Out.append(Decoded);
    fPendingBytes.clear();
    fPending = nullptr;
}
