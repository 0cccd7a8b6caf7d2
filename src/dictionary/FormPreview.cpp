/*
 * Command-line path that logs in to the database as a given user and builds one table's record
 * form over its first row on an off-screen panel. Run checks its arguments, connects, checks the
 * login, loads settings and the user's region and rights, then calls Render and saves the PNG.
 * Each failure maps to one TExitCode and a line on stderr. Render swaps a fresh table-info cache
 * into the data object while it builds, and restores the old one afterwards.
 */
#include "dictionary/FormPreview.h"

#include "core/ConnectionParams.h"
#include "core/DataSet.h"
#include "core/Login.h"
#include "core/PasswordHash.h"
#include "core/QData.h"
#include "core/TableInfo.h"
#include "dictionary/FormBuilder.h"
#include "dictionary/FormLayout.h"

#include <QApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

#include <cstdio>

namespace FormPreview {

namespace {

void tell(const QString& text)
{
    // Flushed at once so the reason is out before the process exits with its code.
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Region and rights of the user, so region lists and read-only rules match the login.
void loadUserContext(TQData& data, const QString& user)
{
    // LoginName is set even when no staff row is found. The region is replaced only when the
    // stored one is non-blank. When the rights query fails, SetRights still receives an empty
    // list.
    data.LoginName = user;
    TDataSet q(data.adocMain());
    q.SetSQL(QStringLiteral("select emp_deptcode, emp_titlegroupcode from emp_info where emp_code=?"));
    q.SetParams({user});
    if (q.Open() && !q.IsEmpty()) {
        const QString region = q.AsString(QStringLiteral("emp_deptcode")).trimmed();
        if (!region.isEmpty())
            data.UserRegion = region;
        TDataSet rights(data.adocMain());
        rights.SetSQL(QStringLiteral("select rights_code from titlegroup_rights where titlegroup_code=?"));
        rights.SetParams({q.Value(QStringLiteral("emp_titlegroupcode"))});
        QStringList codes;
        if (rights.Open())
            for (int r = 0; r < rights.RecordCount(); ++r)
                codes << rights.Value(r, 0).toString();
        data.SetRights(codes);
    }
}

}  // namespace

bool CheckUser(TQData& data, const QString& user, const QString& password, QString* message)
{
    // The program's own login: the same password forms, dimissed staff and rights.
    TLoginService service(&data);
    service.RunLittlePatch = nullptr;  // a preview never runs the patch script
    return service.Login(user, password, message);
}

QImage Render(TQData& data, const QString& table, QString* message)
{
    // Only plain identifiers that also exist in the schema reach the SQL text. A name such as "cm
    // info" fails here.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(table).hasMatch() || !data.TableExists(table)) {
        *message = QStringLiteral("表 %1 不存在。").arg(table);
        return QImage();
    }

    // The previous cache is restored after the inner block, so the record and panel are destroyed
    // first.
    TTableInfos infos(&data);
    TTableInfos* previous = data.TableInfos();
    data.SetTableInfos(&infos);
    QImage image;
    {
        TTableInfo* info = infos.GetTableInfo(table);
        TDataSet record(data.adocMain());
        // The name was checked against the schema above.
        record.SetSQL(QStringLiteral("select * from ") + table.toLower() + data.Dialect()->LimitClause(1));
        if (!info || !record.Open()) {
            *message = QStringLiteral("无法读取表 %1：").arg(table) + record.LastError();
        } else {
            // Only a warning: the image is still rendered, and Run prints this text and returns
            // Ok.
            if (info->FInputOrder.isEmpty())
                *message = QStringLiteral("表 %1 没有输入布局。").arg(table);
            QWidget panel;
            panel.setAttribute(Qt::WA_DontShowOnScreen);
            panel.setAutoFillBackground(true);
            panel.resize(FormLayout::PanelWidth, 100);
            TFormBuilder builder(info, &data);
            const int bottom = builder.CreateControls(&panel, &record);
            // Sized to the builder's bottom plus 8, at least 40: a bottom of 200 gives 208, a
            // bottom of 0 gives 40.
            panel.resize(FormLayout::PanelWidth, qMax(bottom + 8, 40));
            // Shown off-screen and events processed so layout and painting have happened before
            // the grab.
            panel.show();
            QCoreApplication::processEvents();
            image = panel.grab().toImage();
            panel.hide();
        }
    }
    data.SetTableInfos(previous);
    return image;
}

int Run(const TConnectionParams& params, const QString& user, const QString& password, const QString& table,
        const QString& pngFile)
{
    // Widgets need a QApplication; a bare core application gives BadArguments.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        tell(QStringLiteral("预览表单需要图形界面环境（QApplication）。"));
        return BadArguments;
    }
    if (table.trimmed().isEmpty() || pngFile.trimmed().isEmpty()) {
        tell(QStringLiteral("请指定表名和图片文件。"));
        return BadArguments;
    }
    TQData data;
    if (!data.Connect(params)) {
        tell(QStringLiteral("无法打开数据库：") + data.LastError());
        return NoDatabase;
    }
    QString message;
    if (!CheckUser(data, user, password, &message)) {
        tell(message);
        return LoginFailed;
    }
    // Loaded after the login so the form is built with this user's settings, region and rights.
    data.LoadSettings();
    loadUserContext(data, user);

    const QImage image = Render(data, table.trimmed(), &message);
    if (image.isNull()) {
        tell(message);
        return NoTable;
    }
    if (!message.isEmpty())
        tell(message);
    if (!image.save(pngFile, "PNG")) {
        tell(QStringLiteral("无法写入图片 %1。").arg(pngFile));
        return WriteFailed;
    }
    return Ok;
}

}  // namespace FormPreview
