#include "toolkit/TGridXlsx.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>
#include <xlsxwriter.h>

#include <QDate>

#include "toolkit/TControls.h"
#include "toolkit/TStringGrid.h"

namespace {

// Column widths, in characters of the default font.
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;
// Amounts shown with their separators take a third more than their digits.
constexpr double kAmountGrowth = 4.0 / 3.0;

// Characters of a UTF-8 text (bytes that do not continue a sequence).
size_t CharacterCount(const std::string& Text)
{
    return static_cast<size_t>(
        std::count_if(Text.begin(), Text.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
}

bool ReadDate(const std::string& Cell, lxw_datetime& Value)
{
    const QDate Day = QDate::fromString(ToQString(Cell), QStringLiteral("dd/MM/yyyy"));
    // Spreadsheets count days from 1900: earlier dates would be numbers of nothing.
    if (!Day.isValid() || Day.year() < 1900)
        return false;
    Value = lxw_datetime{Day.year(), Day.month(), Day.day(), 0, 0, 0};
    return true;
}

// Owns the workbook until it is closed (and written); one that is never closed is freed
// unwritten by closing it at the end anyway.
class TWorkbook final {
public:
    explicit TWorkbook(const std::string& FileName) : fBook(workbook_new(FileName.c_str())) { }
    ~TWorkbook()
    {
        if (fBook)
            workbook_close(fBook);
    }
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;
    TWorkbook(TWorkbook&&) = delete;
    TWorkbook& operator=(TWorkbook&&) = delete;

    lxw_workbook* Get() const { return fBook; }
    bool Close() { return workbook_close(std::exchange(fBook, nullptr)) == LXW_NO_ERROR; }

private:
    lxw_workbook* fBook;
};

} // namespace

bool ReadXlsxAmount(const std::string& Cell, double& Value)
{
    std::string Plain;
    for (size_t I = 0; I < Cell.size(); ++I) {
        const char C = Cell[I];
        if (C == ' ')
            continue;
        // No-break space (C2 A0) and narrow no-break space (E2 80 AF) between groups.
        if (Cell.compare(I, 2, "\xC2\xA0") == 0) {
            I += 1;
            continue;
        }
        if (Cell.compare(I, 3, "\xE2\x80\xAF") == 0) {
            I += 2;
            continue;
        }
        Plain += C == ',' ? '.' : C;
    }
    // A sign, digits, at most one decimal point with digits after it: nothing else.
    size_t At = Plain.starts_with('-') ? 1 : 0;
    const size_t Digits = At;
    while (At < Plain.size() && Plain[At] >= '0' && Plain[At] <= '9')
        ++At;
    if (At == Digits)
        return false;
    if (At < Plain.size() && Plain[At] == '.') {
        const size_t Decimals = ++At;
        while (At < Plain.size() && Plain[At] >= '0' && Plain[At] <= '9')
            ++At;
        if (At == Decimals)
            return false;
    }
    if (At != Plain.size())
        return false;
    const auto [End, Error] = std::from_chars(Plain.data(), Plain.data() + Plain.size(), Value);
    return Error == std::errc() && End == Plain.data() + Plain.size();
}

bool ExportGridToXlsx(const TStringGrid& Grid, const TXlsxKinds& Kinds, const std::string& FileName)
{
    TWorkbook Book(FileName);
    if (!Book.Get())
        return false;
    lxw_worksheet* Sheet = workbook_add_worksheet(Book.Get(), nullptr);
    lxw_format* Title = workbook_add_format(Book.Get());
    format_set_bold(Title);
    lxw_format* Amount = workbook_add_format(Book.Get());
    format_set_num_format(Amount, "#,##0.00");
    lxw_format* Date = workbook_add_format(Book.Get());
    format_set_num_format(Date, "dd/mm/yyyy");
    lxw_format* Text = workbook_add_format(Book.Get());
    // "@": a text typed over later stays text too.
    format_set_num_format(Text, "@");
    if (!Sheet || !Title || !Amount || !Date || !Text)
        return false;

    const int FirstCol = Grid.FixedCols();
    const int TitleRows = std::min(Grid.FixedRows(), Grid.RowCount());
    std::vector<double> Widths;
    for (int C = FirstCol; C < Grid.ColCount(); ++C) {
        const auto Col = static_cast<lxw_col_t>(C - FirstCol);
        const auto Found = TitleRows > 0 ? Kinds.find(Grid.Cells(C, 0)) : Kinds.end();
        const TXlsxKind Kind = Found == Kinds.end() ? TXlsxKind::Text : Found->second;
        double Width = kMinWidth;
        for (int R = 0; R < Grid.RowCount(); ++R) {
            const std::string& Cell = Grid.Cells(C, R);
            const auto Row = static_cast<lxw_row_t>(R);
            double Number = 0;
            lxw_datetime Day{};
            double Shown = static_cast<double>(CharacterCount(Cell));
            lxw_error Result = LXW_NO_ERROR;
            if (R < TitleRows)
                Result = worksheet_write_string(Sheet, Row, Col, Cell.c_str(), Title);
            else if (Cell.empty())
                continue;
            else if (Kind == TXlsxKind::Amount && ReadXlsxAmount(Cell, Number)) {
                Result = worksheet_write_number(Sheet, Row, Col, Number, Amount);
                Shown *= kAmountGrowth;
            } else if (Kind == TXlsxKind::Date && ReadDate(Cell, Day))
                Result = worksheet_write_datetime(Sheet, Row, Col, &Day, Date);
            else
                Result = worksheet_write_string(Sheet, Row, Col, Cell.c_str(), Text);
            if (Result != LXW_NO_ERROR)
                return false;
            Width = std::max(Width, Shown);
        }
        // A little room on both sides, as a double-click on the column's edge would give.
        worksheet_set_column(Sheet, Col, Col, std::min(kMaxWidth, Width + 2), nullptr);
    }
    if (TitleRows > 0)
        worksheet_freeze_panes(Sheet, static_cast<lxw_row_t>(TitleRows), 0);
    return Book.Close();
}

std::string XlsxExportName(const std::string& CsvName)
{
    const std::string Stem = CsvName.ends_with(".csv") ? CsvName.substr(0, CsvName.size() - 4) : CsvName;
    return Stem + ".xlsx";
}
