#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;

// The pivot ("二维数据表格") of a grouped result: the values of the row columns make
// the rows, the distinct values of the column columns make the columns, and the data
// column is summed into the cells.
//
// Output columns: one text column per row column (its raw values), then one number
// column per distinct column key in ascending text order of the keys (the collation of
// TDataSet::SortLocale(), letter case ignored; keys that differ only in case are one
// column, headed by the first spelling met). A column key is the trimmed values of the
// column columns joined by "|", an empty value written "<空值>".
//
// Rows: the source rows sorted by the row columns (in the order given; NULL first, then
// numbers numerically, dates, texts by collation), one output row per run of equal row
// keys (the raw values joined by "|"). A cell sums the non-zero data values of its row
// and column; a cell that received none stays NULL.
//
// Headings use "|" between the levels of a multi-level title: a value column is headed
// by its key (one level per column column); a row column by the names of the column
// columns, each followed by "|", then its own name.
struct TMatrix {
    int RowColumns = 0;         // the leading text columns
    QStringList Labels;         // display label of every output column
    QList<int> Widths;          // display width (characters) of every output column
    QList<QVariantList> Rows;   // texts (NULL stays NULL), then doubles or NULL
    QList<double> Sums;         // footer sum of each value column (after the row columns)

    int ColumnCount() const { return int(Labels.size()); }
    int ValueColumns() const { return ColumnCount() - RowColumns; }
};

namespace Matrix {

// The text of the footer's first cell.
QString FooterCaption();
// The heading of a column key made of an empty value.
QString NullKey();

// The checks made before a pivot starts, in order; "" when the choice may be pivoted.
// A column chosen both as row and as column, no row column, no column column, no data
// column each give the message shown to the user.
QString CheckChoice(const QStringList& rows, const QStringList& columns, const QString& dataColumn);

// Builds the pivot of the visible rows of `source` (reading any rows not yet fetched).
// False with *error when the choice fails CheckChoice or names a field the source lacks.
bool Build(TDataSet* source, const QStringList& rows, const QStringList& columns, const QString& dataColumn,
           TMatrix* matrix, QString* error);

// Opens `target` as an in-memory rowset holding `matrix`: fields named "0", "1", …,
// display labels set (DataSetLib::DisplayLabels). False with *error.
bool Load(const TMatrix& matrix, TDataSet* target, QString* error);

}  // namespace Matrix

// Builds the pivot of `source` into `target` (Matrix::Build then Matrix::Load); the
// matrix, with its widths and footer sums, is handed out through `matrix` when given.
bool CreateMatrix(TDataSet* source, TDataSet* target, const QStringList& rows, const QStringList& columns,
                  const QString& dataColumn, QString* error = nullptr, TMatrix* matrix = nullptr);
