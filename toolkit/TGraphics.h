#pragma once
// Colours, fonts, rectangles and the drawing canvas of our toolkit layer. Coordinates are
// pixels in the control's client area; texts are UTF-8 byte strings.
#include <cstdint>
#include <optional>
#include <string>

#include <QColor>
#include <QFont>
#include <QFontMetrics>

class QPainter;
class QWidget;

// 0x00BBGGRR for plain colours. With the top bit set, the low byte names a system colour
// taken from the application's palette.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clWindow = 0x80000005;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clHighlight = 0x8000000D;
constexpr TColor clHighlightText = 0x8000000E;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clBtnText = 0x80000012;

// The Qt colour of Color. clDefault and clNone have no colour of their own: they give
// Fallback.
QColor ColorToQColor(TColor Color, const QColor& Fallback);
// The plain toolkit colour of a Qt colour (alpha dropped).
TColor QColorToColor(const QColor& Color);

using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

// A font as a value. An empty Name and a Size of 0 keep the application's family and size;
// clDefault as Color is the palette's text colour.
struct TFont {
    std::string Name;
    int Size = 0; // points
    TColor Color = clDefault;
    TFontStyles Style = 0;

    QFont ToQFont(const QFont& Base) const;
    bool operator==(const TFont& Other) const = default;
};

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint& Other) const = default;
};

// Right and Bottom are just outside the rectangle.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(const TPoint& P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
    bool operator==(const TRect& Other) const = default;
};

struct TBrush {
    TColor Color = clWhite;
};

// Drawing surface of a control. Between BeginPaint and EndPaint (the control's paint
// handler) it draws through the control's painter; at any time it measures texts with its
// current font, so layout code may call TextWidth outside painting.
class TCanvas final {
public:
    explicit TCanvas(QWidget* Owner);
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush;
    TFont Font;

    int TextWidth(const std::string& Text);
    // Metrics of the current font in fractional pixels, for estimates that add up the
    // advances of single characters instead of shaping whole texts.
    QFontMetricsF FractionalMetrics();
    // Names the current font: two fonts with one key measure alike.
    std::string FontKey();
    int TextHeight(const std::string& Text);
    // Text cut at the right with an ellipsis so that it fits Width pixels; whole when it fits.
    std::string ElideRight(const std::string& Text, int Width);
    // Fills Rect with the brush colour; clNone fills nothing.
    void FillRect(const TRect& Rect);
    // Draws Text with its top-left corner at (X, Y), cut to Rect.
    void TextRect(const TRect& Rect, int X, int Y, const std::string& Text);
    void TextOut(int X, int Y, const std::string& Text);

    void BeginPaint(QPainter* Painter);
    void EndPaint();
    bool Painting() const { return fPainter != nullptr; }

private:
    // The Qt font and metrics of Font, rebuilt only when Font changed.
    const QFont& CurrentQFont();
    const QFontMetrics& Metrics();
    QColor TextColor();

    QWidget* fOwner;
    QPainter* fPainter = nullptr;
    TFont fQFontOf;
    QFont fQFontBase;
    std::optional<QFont> fQFont;
    std::optional<QFontMetrics> fMetrics;
};
