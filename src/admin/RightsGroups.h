#pragma once
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TDataSet;
class TQData;

// One row of the rights catalogue (Rights_Info).
struct TRightsCatalogueRow {
    QString Code;
    QString FatherCode;
    QString Name;
    QVariant Order;  // null allowed
};

// One check box of the rights window.
struct TRightsBox {
    QString Code;     // Rights_Code as the catalogue spells it
    QString Name;     // caption
    QString BoxName;  // object name: upper-case code, "." → "_"
    QString BoxCode;  // the value stored when the box is ticked
    bool Visible = true;
    QRect Geometry;   // inside the scroll area
};

// The check boxes and the group frames behind them.
struct TRightsLayout {
    QList<TRightsBox> Boxes;
    QList<QRect> Frames;
    int AreaHeight = 0;  // height of the scroll area
    const TRightsBox* Box(const QString& boxCode) const;
};

// Permission groups (titlegroup_info) and the rights each grants (titlegroup_rights),
// window-free. The rights window shows the groups of Groups() in its grid and the
// boxes of Layout() above it; moving, saving and closing go through SaveRights.
//
// Only users with the right SYS.OTHER.ADM may open it; only those of region "0.001"
// may change anything (MayChange). The administrator group ("Administrator" or
// "管理员", any case) keeps its name and its right SYS.OTHER.ADM and cannot be deleted,
// nor can a group that holds the user manager or the logged-in user. Every change is
// one transaction; refusals and failures are shown through Messages and logged.
class TRightsGroups {
public:
    explicit TRightsGroups(TQData* data);
    ~TRightsGroups();
    TRightsGroups(const TRightsGroups&) = delete;
    TRightsGroups& operator=(const TRightsGroups&) = delete;

    static inline const QString AdminRight = QStringLiteral("SYS.OTHER.ADM");

    // --- rules without the database ---
    static QString BoxNameOf(const QString& code);     // SYS.OTHER.ADM → SYS_OTHER_ADM
    static QString BoxCodeOf(const QString& boxName);  // first two "_" back to "."
    static bool IsAdministratorGroupName(const QString& name);
    // Width of a box: bytes of the caption in the double-byte code page × 6 + 24.
    static int BoxWidth(const QString& caption);
    // The boxes of the catalogue rows (in catalogue order) for these record tables.
    static TRightsLayout BuildLayout(const QList<TRightsCatalogueRow>& rows, const QStringList& recordTables);

    // --- rights of the logged-in user ---
    bool MayOpen() const;    // SYS.OTHER.ADM
    bool MayChange() const;  // SYS.OTHER.ADM and region "0.001"

    // Checks the right, reads the catalogue and opens the groups. False with
    // LastError() (also shown) when the user may not or the reading failed.
    bool Open();
    TDataSet* Groups() const { return FGroups; }
    const TRightsLayout& Layout() const { return FLayout; }
    // The caption of titlegroup_info in the dictionary + "编辑".
    QString WindowCaption() const;

    // --- the current group ---
    bool CurrentIsAdministrator() const;
    // Rights codes of the current group as stored; empty for a new row.
    QStringList CurrentRights() const { return FReadRights; }
    // Writes the group row (a pending edit) and replaces its rights by `ticked`, in
    // one transaction. Nothing to write when the row is not edited and the rights are
    // those read: true. A refused change is shown and gives false; a failed write
    // shows "数据保存失败" and gives false, with the edit and the typed values kept.
    bool SaveRights(const QStringList& ticked);
    // Saves the current group (SaveRights), then makes `row` current; a refused or
    // failed save leaves the current row where it is. Without MayChange nothing is saved.
    bool MoveTo(int row, const QStringList& ticked);
    // "新增": saves the current group, then appends an empty row (refused without MayChange).
    bool AddGroup(const QStringList& ticked);
    // "删除": after the question, the group, its rights and its staff, in one transaction.
    bool DeleteGroup();
    // Closing: false when the window must stay open (cancel, or saving failed).
    bool ConfirmClose(const QStringList& ticked);
    // True when the row is edited or its ticks differ from what was read.
    bool Pending(const QStringList& ticked) const;

    QString LastError() const { return FLastError; }

    // Called after the current group changed and its rights were read.
    std::function<void()> OnCurrentChanged;

private:
    bool fail(const QString& context, const QString& error, bool show);
    bool refuse(const QString& text);
    bool readCatalogue(QList<TRightsCatalogueRow>* rows);
    bool checkRow();
    bool writeRights(const QVariant& code, const QStringList& codes);
    bool exec(const QString& sql, const QVariantList& params);
    void restoreAfterFailure(int state, const QVariantList& values, const QVariant& code);
    void currentChanged();

    TQData* FData;
    TDataSet* FGroups;
    TRightsLayout FLayout;
    QStringList FReadRights;  // the stored rights of the current group, as read
    QString FLastError;
};
