#include "DatabaseSetup.h"

#include "admin/DemoGenerator.h"
#include "core/DBClass.h"
#include "core/Log.h"
#include "core/SchemaInstaller.h"

#include <QSqlQuery>
#include <QUuid>
#include <memory>

namespace DatabaseSetup {

bool Create(const TConnectionParams& params, const QString& adminPassword, qint64 demoCustomers,
            const TProgress& progress, QString* error)
{
    const QString name = QStringLiteral("setup_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QString message;
        QSqlDatabase db = OpenConnection(params, name, &message, true);
        if (db.isOpen()) {
            if (TSchemaInstaller::InstalledVersion(db) < 0) {
                message = QStringLiteral("这不是星岚数据库，未作任何修改：%1").arg(params.Describe());
            } else {
                std::unique_ptr<TDBClass> dialect(TDBClass::Create(params));
                TInstallOptions options;
                options.AdminPassword = adminPassword;
                options.WithCalendar = true;
                options.Progress = [&](const QString& step, int percent) {
                    if (progress)
                        progress(step, percent / 2);
                };
                ok = TSchemaInstaller::Install(db, dialect.get(), options, &message);
                if (ok && demoCustomers > 0) {
                    QSqlQuery q(db);
                    const bool empty = q.exec(QStringLiteral("select count(*) from cm")) && q.next() && q.value(0).toLongLong() == 0;
                    if (empty) {
                        TDemoGenerator generator(db, params.FileMode);
                        TDemoOptions demo;
                        demo.Customers = demoCustomers;
                        demo.Progress = [&](int percent) {
                            if (progress)
                                progress(QStringLiteral("正在生成演示数据"), 50 + percent / 2);
                        };
                        ok = generator.Generate(demo);
                        if (!ok)
                            message = generator.LastError();
                    }
                }
            }
            db.close();
        }
        if (!ok) {
            if (error)
                *error = message;
            WriteLog(QStringLiteral("DatabaseSetup.Create: ") + message);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}  // namespace DatabaseSetup
