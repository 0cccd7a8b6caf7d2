#pragma once
#include "core/DataSetLib.h"

// Small in-memory results for the analysis tests.
namespace Rowsets {

inline TRowset Make(const QStringList& fields, const QList<TRowsetType>& types, const QList<QVariantList>& rows,
                    const QStringList& labels = {})
{
    TRowset r;
    r.Fields = fields;
    r.Types = types;
    r.Rows = rows;
    r.Labels = labels;
    return r;
}

// An integer cell.
inline QVariant N(qlonglong v)
{
    return QVariant(v);
}

}  // namespace Rowsets
