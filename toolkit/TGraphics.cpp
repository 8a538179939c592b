/*
 * Turns toolkit colours and fonts into Qt's, and measures and draws text with them. Callers change
 * TCanvas's Font and Brush directly, without a notification, so text calls go through
 * CurrentQFont, which compares Font and the owner's font with those it last built from and
 * rebuilds when either differs. The metrics are derived from that cached font and dropped with it.
 * Drawing uses a painter borrowed between BeginPaint and EndPaint and does nothing without one.
 */
#include "toolkit/TGraphics.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include "toolkit/TControls.h"

QColor ColorToQColor(TColor Color, const QColor& Fallback)
{
    // These two must be caught first: neither has the top bit set, so the plain decoding below
    // would turn clNone into white and clDefault into black.
    if (Color == clNone || Color == clDefault)
        return Fallback;
    if (Color & 0x80000000u) {
        const QPalette Palette = QApplication::palette();
        switch (Color & 0xFF) {
        case 0x05: return Palette.color(QPalette::Base);
        case 0x08: return Palette.color(QPalette::Text);
        case 0x0D: return Palette.color(QPalette::Highlight);
        case 0x0E: return Palette.color(QPalette::HighlightedText);
        case 0x0F: return Palette.color(QPalette::Button);
        case 0x12: return Palette.color(QPalette::ButtonText);
        default: return Fallback;
        }
    }
    // Red is the low byte, the reverse of the usual RRGGBB: clNavy, 0x800000, gives red 0, green
    // 0, blue 128.
    return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                  static_cast<int>((Color >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& Color)
{
    return static_cast<TColor>(Color.red()) | static_cast<TColor>(Color.green()) << 8 |
           static_cast<TColor>(Color.blue()) << 16;
}

QFont TFont::ToQFont(const QFont& Base) const
{
    QFont Result(Base);
    if (!Name.empty())
        Result.setFamily(ToQString(Name));
    if (Size > 0)
        Result.setPointSize(Size);
    // Styles are set both ways, not just switched on, so a bold Base does not make a font without
    // fsBold bold.
    Result.setBold((Style & fsBold) != 0);
    Result.setItalic((Style & fsItalic) != 0);
    Result.setUnderline((Style & fsUnderline) != 0);
    Result.setStrikeOut((Style & fsStrikeOut) != 0);
    return Result;
}

TCanvas::TCanvas(QWidget* Owner) : fOwner(Owner) { }

const QFont& TCanvas::CurrentQFont()
{
    // The owner's font is the base of every text: a new one makes the cached font stale.
    const QFont Base = fOwner ? fOwner->font() : QApplication::font();
    // The whole of Font is compared, so a change of Color alone also rebuilds. The reference
    // returned is good only until a later call finds a difference.
    if (!fQFont || !(fQFontOf == Font) || !(fQFontBase == Base)) {
        fQFont = Font.ToQFont(Base);
        fMetrics.reset();
        fQFontOf = Font;
        fQFontBase = Base;
    }
    return *fQFont;
}

const QFontMetrics& TCanvas::Metrics()
{
    // Comes before the test of fMetrics, because CurrentQFont is what discards metrics of an
    // outdated font.
    const QFont& F = CurrentQFont();
    if (!fMetrics)
        fMetrics.emplace(F);
    return *fMetrics;
}

QColor TCanvas::TextColor()
{
    const QColor Fallback = fOwner ? fOwner->palette().color(QPalette::Text) : QColor(Qt::black);
    return ColorToQColor(Font.Color, Fallback);
}

int TCanvas::TextWidth(const std::string& Text)
{
    if (Text.empty())
        return 0;
    return Metrics().horizontalAdvance(ToQString(Text));
}

QFontMetricsF TCanvas::FractionalMetrics() { return QFontMetricsF(CurrentQFont()); }

std::string TCanvas::FontKey() { return FromQString(CurrentQFont().key()); }

std::string TCanvas::ElideRight(const std::string& Text, int Width)
{
    // Text that fits is returned as it came, without a round trip through QString.
    if (Text.empty() || Metrics().horizontalAdvance(ToQString(Text)) <= Width)
        return Text;
    return FromQString(Metrics().elidedText(ToQString(Text), Qt::ElideRight, std::max(0, Width)));
}

int TCanvas::TextHeight(const std::string& Text)
{
    // The line height, as for any text of the font.
    (void)Text;
    return Metrics().height();
}

void TCanvas::FillRect(const TRect& Rect)
{
    // clNone has to stop here: ColorToQColor would answer with Fallback and the rectangle would be
    // painted.
    if (!fPainter || Brush.Color == clNone)
        return;
    const QColor Fallback = fOwner ? fOwner->palette().color(QPalette::Base) : QColor(Qt::white);
    fPainter->fillRect(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), ColorToQColor(Brush.Color, Fallback));
}

void TCanvas::TextRect(const TRect& Rect, int X, int Y, const std::string& Text)
{
    if (!fPainter || Text.empty())
        return;
    fPainter->save();
    // IntersectClip narrows a clip already in force instead of replacing it, so the text cannot
    // spill beyond the area being painted. The restore below undoes the clip and also the font and
    // pen that TextOut sets.
    fPainter->setClipRect(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()), Qt::IntersectClip);
    TextOut(X, Y, Text);
    fPainter->restore();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text)
{
    if (!fPainter || Text.empty())
        return;
    fPainter->setFont(CurrentQFont());
    fPainter->setPen(TextColor());
    // drawText expects the baseline while Y is the top of the line: with Y = 10 and an ascent of
    // 12 the baseline is at 22.
    fPainter->drawText(X, Y + Metrics().ascent(), ToQString(Text));
}

// The painter stays the caller's. EndPaint must be called before it is destroyed, or later drawing
// calls would use a dead pointer.
void TCanvas::BeginPaint(QPainter* Painter) { fPainter = Painter; }

void TCanvas::EndPaint() { fPainter = nullptr; }
