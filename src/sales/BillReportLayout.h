#pragma once
#include "BillReportData.h"
#include "ReportLayout.h"

// The elements of the printed order note and the text each data field shows. Bands are
// stacked from the top of the page: the title block, the column heads, one detail band per
// printed line, the summary. Positions are pixels of a 96-dpi A4 page (794 × 1123).
namespace BillReportLayout {

constexpr int PageWidth = 794;
constexpr int PageHeight = 1123;
constexpr int Margin = 40;

// Band names, in the order they are printed.
inline const char* const TitleBand = "TitleBand";
inline const char* const ColumnBand = "ColumnBand";
inline const char* const DetailBand = "DetailBand";
inline const char* const SummaryBand = "SummaryBand";

// The note as the program ships it.
TReportLayout Default();
// The layout file: "BillReport.rpt" in the data folder (the program's own folder is not
// writable on this system). Without it the note is laid out as Default() says.
QString File();
// Default() with the file's changes applied.
TReportLayout Load();

// The text a data field shows: fields of the header and customer, of `line` in the
// detail band, and of the sums in the summary. Empty for names that are not fields.
QString FieldText(const QString& name, const TBillReportData& data, const TBillReportLine* line = nullptr);

}  // namespace BillReportLayout
