#pragma once
// TMyStringGrid: the common behaviour of the program's tables over a toolkit string grid
// it does not own. Named columns and a title row, checked cell access, loading from
// separated text, per-cell attributes (background, font, read-only flag, colour rules,
// hint) that follow the grid's size, colour rules, owner drawing and sorting by column, and
// the widths the user gave columns by dragging their edges.
//
// The wrapper hooks eighteen events of the grid, each through a TGridEventHook; after its
// own work each hook calls the handler the grid had when the wrapper was built. Destroying
// the wrapper gives the grid its former handlers back. Problems go to Messenger; nothing
// throws.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>

#include "base/LTypes_unit.h"
#include "toolkit/TStringGrid.h"

// One event of a grid hooked for the hook's lifetime: Hook takes the event's place, and the
// handler the event had comes back when the hook goes, if the grid is still there. Calling
// the hook calls that former handler; it tests false when there was none. Grid is the
// owner's pointer, which must outlive the hook.
template <class THandler> class TGridEventHook final {
public:
    TGridEventHook(const QPointer<TStringGrid>& Grid, THandler TStringGrid::*Event, THandler Hook)
        : fGrid(Grid), fEvent(Event), fSaved(std::exchange((*Grid).*Event, std::move(Hook)))
    {
    }
    ~TGridEventHook()
    {
        if (fGrid)
            (*fGrid).*fEvent = std::move(fSaved);
    }
    TGridEventHook(const TGridEventHook&) = delete;
    TGridEventHook& operator=(const TGridEventHook&) = delete;

    explicit operator bool() const { return static_cast<bool>(fSaved); }
    template <class... TArgs> void operator()(TArgs&&... Args) const { fSaved(std::forward<TArgs>(Args)...); }

private:
    const QPointer<TStringGrid>& fGrid;
    THandler TStringGrid::*fEvent;
    THandler fSaved;
};

// The colour a ctCustom rule computes for a cell.
using TSimpleColorFunction = TColor (*)(int Col, int Row);

// A colour rule: when the cell's text passes CheckType for Type, the cell takes Color as
// background and Hint joins its hint. For the type ctCustom (78), Simple gives the colour.
struct TQuadrupletTypeSimpleColorHintContrainte {
    int32_t Type = 0;
    TColor Color = clNone;
    std::string Hint;
    TSimpleColorFunction Simple = nullptr;
};

using TColorConstraintList = std::vector<TQuadrupletTypeSimpleColorHintContrainte>;

// Text colour, size and style of one cell.
struct TCellFont {
    TColor Color = clDefault;
    int Size = 0;
    TFontStyles Style = 0;
    bool operator==(const TCellFont& Other) const = default;
};

using TCellChangedEvent = std::function<void(int Col, int Row, const std::string& OldText)>;
using TLineLoadedEvent = std::function<void()>;
// The text a column shows for a cell's own text.
using TDisplayFormat = std::function<std::string(const std::string& CellText)>;
// Negative, zero or positive, as A sorts before, with or after B.
using TPairCompare = int (*)(const TPairOfStringInt& A, const TPairOfStringInt& B);

// The default comparison of sorts: CompareValues of the two strings, except that two texts
// (neither numbers, dates nor document numbers of one kind) compare as French does: letters
// first, then accents, then case; their bytes decide only between texts equal there.
int CompareCellValues(const TPairOfStringInt& A, const TPairOfStringInt& B);

class TMyStringGrid final {
public:
    explicit TMyStringGrid(TStringGrid* Grid, TCellChangedEvent OnCellChanged = nullptr);
    ~TMyStringGrid();
    TMyStringGrid(const TMyStringGrid&) = delete;
    TMyStringGrid& operator=(const TMyStringGrid&) = delete;

    // Construction and layout
    TStringGrid* GetGrid() const { return fGrid; }
    TCanvas& GetCanvas() const;
    int GetLeft() const;
    int GetTop() const;
    int GetWidth() const;
    void SetLeft(int Left);
    void SetTop(int Top);
    void SetWidth(int Width);
    void SetHeight(int Height);
    // Paints the grid again. Only what changed since is worked out again: the tables when
    // the grid's rows or columns changed, the widths of columns whose texts changed, and
    // the colour rules of the cells painted (rules may read state outside the grid).
    void Refresh();
    // Fits the columns to their contents and spreads the free width (see LastColTakesRest);
    // a column the user sized keeps its width and takes no share. A column's contents are
    // measured again only after its texts, fonts or format changed.
    void AdjustColWidths();
    // For texts written on the grid itself, past the wrapper: every column's widths and
    // every cell's colours are worked out again when next needed.
    void ContentsChanged();

    // Widths in pixels that the user gave columns (goColSizing drags, or restored ones). A
    // double-click on a column's edge forgets its width: the column fits its contents again.
    int GetUserColWidth(int Col) const; // 0 when the column fits its contents
    // Width 0 forgets; a width outside MinDraggedColWidth..kMaxUserColWidth is ignored.
    void SetUserColWidth(int Col, int Width);
    // By column name, so that widths follow their columns when the order or count changes.
    // Unnamed columns are left out; names the grid does not have are ignored.
    std::map<std::string, int> GetUserColWidths() const;
    void SetUserColWidths(const std::map<std::string, int>& Widths);
    static constexpr int kMaxUserColWidth = 10000;
    // A width a drag could give: MinDraggedColWidth..kMaxUserColWidth.
    static bool IsUserColWidth(int Width);

    // Counts and selection
    int GetColCount() const;
    int GetRowCount() const;
    int GetFixedCols() const;
    int GetFixedRows() const;
    int GetCol() const;
    int GetRow() const;
    int GetTopRow() const;
    void SetTopRow(int Row);
    void SetColCount(int Count);
    void SetRowCount(int Count);
    void SetRow(int Row);
    void DeleteLine(int Row);
    void Clear();

    // Cells, columns and search
    std::string GetCell(int Col, int Row) const;
    void SetCell(int Col, int Row, const std::string& Text);
    void ForceCell(int Col, int Row, const std::string& Text);
    void setTitles(const std::string& Titles);
    void SetColName(int Col, const std::string& Name);
    int GetColIndex(const std::string& Name) const;
    std::string GetCellByColName(const std::string& ColName, int Row) const;
    std::string GetCurrentRowCell(const std::string& ColName) const;
    // (-1, -1) when no cell holds exactly Value.
    void FindCell(const std::string& Value, const std::string& ColName, int& Col, int& Row) const;
    void LoadLinesFromString(const std::string& Text, char Separator, const TLineLoadedEvent& OnLineLoaded = nullptr);
    void LoadLineFromStringList(const std::string& Text, char Separator, int Row);

    // Colour rules
    void AddColorConstraint(int32_t Type, TColor Color, const std::string& Hint, TSimpleColorFunction Simple);
    void AddColColorConstraint(int Col, int32_t Type, TColor Color, const std::string& Hint,
                               TSimpleColorFunction Simple);
    void ClearColorConstraints();
    void InitColors();
    void InitColors(int Col);
    void InitColors(int Col, int Row);
    void ExecuteColorconstraints();
    void ExecuteColorconstraints(int Col);
    void ExecuteColorconstraints(int Col, int Row);

    // Sorting: the data rows by the text of one column, in the direction SortAscending gives.
    // The default comparison orders numbers and dates by value and texts as French does
    // (accents and case second). The column sorted last stays the grid's sort: its title
    // shows the direction, and rows loaded later are put in that order.
    void TrierColonne(int Col, TPairCompare Compare);
    void TrierColonne(int Col);
    void TrierColonne(const std::string& ColName);
    // The name of the column the rows are sorted by; empty before any sort.
    std::string GetSortColName() const;
    // Sorts by the column named ColName in that direction (a name the grid lacks changes
    // nothing and gives false).
    bool SetSort(const std::string& ColName, bool Ascending);

    // Display only: the data cells of Col are drawn and measured through Format, and against
    // the right edge when RightAligned; GetCell, sorting and searching keep the cell's text.
    void SetColDisplay(int Col, TDisplayFormat Format, bool RightAligned);
    std::string GetDisplayText(int Col, int Row) const;
    // Pixels between a data cell's text and the edge it is aligned on.
    static constexpr int kCellTextMargin = 4;
    // True when the data cell's text, as shown, does not fit its column (drawn cut, with an
    // ellipsis): its tooltip then shows it whole.
    bool IsCellClipped(int Col, int Row);

    // The grid's draw-cell event. Titles and row numbers are centred, the title of the sorted
    // column followed by its direction; data cells are drawn from the left, or against the
    // right edge when RightAligned, and what does not fit ends in an ellipsis.
    void OnDrawCell(QObject* Sender, int Col, int Row, const TRect& Rect, TGridDrawState State);

    // Per-cell attributes; out of the grid they read as defaults and writes are ignored.
    TColor GetBackColor(int Col, int Row) const;
    std::string GetHint(int Col, int Row) const;
    bool GetReadOnly(int Col, int Row) const;
    void SetReadOnly(int Col, int Row, bool ReadOnly);
    TCellFont GetCellFont(int Col, int Row) const;
    void SetCellFont(int Col, int Row, const TCellFont& Font);
    const TColorConstraintList& GetColorConstraints(int Col, int Row) const;

    bool SortAscending = true;
    TColor DefaultBackColor = clWhite;
    TColor SelectedColor = clNavy;
    TColor FixedCellColor = clBtnFace;
    // When set, AdjustColWidths fits every column to its contents and the last one takes
    // exactly the width left (its text is cut when that is too little), so that the other
    // columns stay whole without scrolling sideways.
    bool LastColTakesRest = false;

private:
    // A cell's rule list, shared between cells until one of them changes.
    using TSharedConstraints = std::shared_ptr<const TColorConstraintList>;

    struct TWidthCache;

    void AdjustArrays();
    // Column 0 shows the row numbers: drawn from the row's index, never stored.
    bool IsRowNumber(int Col, int Row) const;
    // Cell (Col, Row) got a new text: its colours and its column's width are stale.
    void CellChanged(int Col, int Row);
    // Every cell's colours are stale: the rules run again when a cell is painted or read.
    void ColorsChanged();
    // Runs the colour rules of (Col, Row) if its colours are stale.
    void EnsureColors(int Col, int Row) const;
    void MarkColorsFresh(int Col, int Row);
    // The widest text column Col shows, in pixels; -1 when all its cells are empty.
    int ContentWidth(int Col);
    // The text column Col shows in row Row, as measured for its width: the cell's own text,
    // or one made in Scratch.
    const std::string& MeasuredText(int Col, int Row, bool Formatted, std::string& Scratch) const;
    // The column named Name, -1 when there is none; reports nothing.
    int FindColIndex(const std::string& Name) const;
    bool CheckColRow(int Col, int Row) const;
    bool InGrid(int Col, int Row) const;
    void NotifyCellChanged(int Col, int Row, const std::string& OldText);
    TCellFont DefaultCellFont() const;
    void SortRows(std::vector<TPairOfStringInt>& Pairs, TPairCompare Compare) const;
    std::string GetTitleText(int Col, int Row) const;
    bool IsRightAligned(int Col, int Row) const;
    void UseCellFont(int Col, int Row, TGridDrawState State);

    // The hooks installed on the grid.
    void GridClick(QObject* Sender);
    void GridDblClick(QObject* Sender);
    void GridDrawCell(QObject* Sender, int Col, int Row, const TRect& Rect, TGridDrawState State);
    void GridEnter(QObject* Sender);
    void GridExit(QObject* Sender);
    void GridGetEditText(QObject* Sender, int Col, int Row, std::string& Value);
    void GridKeyDown(QObject* Sender, TKeyCode& Key, TShiftState Shift);
    void GridKeyPress(QObject* Sender, std::string& Key);
    void GridKeyUp(QObject* Sender, TKeyCode& Key, TShiftState Shift);
    void GridMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void GridMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void GridMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void GridMouseWheelDown(QObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
    void GridMouseWheelUp(QObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
    void GridSelectCell(QObject* Sender, int Col, int Row, bool& CanSelect);
    void GridSetEditText(QObject* Sender, int Col, int Row, const std::string& Value);
    void GridColWidthChanged(QObject* Sender, int Col, int Width);
    void GridColWidthReset(QObject* Sender, int Col);

    // Null once the grid is gone: the hooks then have nothing to give back.
    QPointer<TStringGrid> fGrid;
    TCellChangedEvent OnCellChanged;

    // Tables [column][row].
    std::vector<TTableVector<TColor>> fGridBackColor;
    std::vector<TTableVector<TCellFont>> fGridFont;
    std::vector<std::vector<bool>> fGridReadOnly;
    std::vector<TTableVector<TSharedConstraints>> fGridColorConstraints;
    std::vector<TTableVector<std::string>> fGridHint;
    std::vector<std::string> fColNames;
    struct TColDisplay {
        TDisplayFormat Format;
        bool RightAligned = false;
    };
    std::vector<TColDisplay> fColDisplay; // by column; shorter than the grid means plain
    std::vector<int> fUserColWidths;      // by column, pixels; 0 = fitted to the contents
    // By column: the widest text shown, in pixels (-1: none, kStaleWidth: to measure).
    std::vector<int> fContentWidths;
    static constexpr int kStaleWidth = -2;
    // Per-character advances, by font, and the fonts the widths were measured in.
    std::shared_ptr<TWidthCache> fWidthCache;
    // [column][row]: the generation of the colour rules the cell's colours come from; the
    // colours are stale while it differs from fColorsGeneration (0 is never current).
    std::vector<TTableVector<uint32_t>> fColorsGen;
    uint32_t fColorsGeneration = 1;
    bool fWidthsActive = true;

    std::string fCellTextOnEnter;
    int fLastSortCol = 0;
    bool fSorted = false; // the rows were sorted by fLastSortCol
    bool fNotifyCellChanges = true;
    bool fColorsActive = true;
    bool fArraysActive = true;
    bool fRememberText = true;
    bool fSelectActive = true;
    TFont* fDefaultFont;
    std::string fDefaultHint;

    // Last: they are built once the rest of the wrapper is, and go first.
    TGridEventHook<TNotifyEvent> fSavedOnClick;
    TGridEventHook<TNotifyEvent> fSavedOnDblClick;
    TGridEventHook<TDrawCellEvent> fSavedOnDrawCell;
    TGridEventHook<TNotifyEvent> fSavedOnEnter;
    TGridEventHook<TNotifyEvent> fSavedOnExit;
    TGridEventHook<TGetEditEvent> fSavedOnGetEditText;
    TGridEventHook<TKeyEvent> fSavedOnKeyDown;
    TGridEventHook<TKeyPressEvent> fSavedOnKeyPress;
    TGridEventHook<TKeyEvent> fSavedOnKeyUp;
    TGridEventHook<TMouseEvent> fSavedOnMouseDown;
    TGridEventHook<TMouseMoveEvent> fSavedOnMouseMove;
    TGridEventHook<TMouseEvent> fSavedOnMouseUp;
    TGridEventHook<TMouseWheelUpDownEvent> fSavedOnMouseWheelDown;
    TGridEventHook<TMouseWheelUpDownEvent> fSavedOnMouseWheelUp;
    TGridEventHook<TSelectCellEvent> fSavedOnSelectCell;
    TGridEventHook<TSetEditEvent> fSavedOnSetEditText;
    TGridEventHook<TColWidthEvent> fSavedOnColWidthChanged;
    TGridEventHook<TColEvent> fSavedOnColWidthReset;
};
