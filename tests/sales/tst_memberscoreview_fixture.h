#pragma once
// The members and purchases shared by the tests of the member-score view.
#include "TestDb.h"
#include "core/DataSet.h"
#include "core/QData.h"

#include <QString>
#include <QStringList>

#include <memory>

// Members (card ← introducer, region): A001 (0.001.001), B001 ← A001 (0.001.002),
// C001 ← B001 (0.001.001). Purchases: A001 1000 on 3 March and 700 on 25 March, B001
// 1800 on 26 March, C001 200 on 23 April. Prize settings: 100 per gold point, prizes
// 1/2/3; network settings: 10 %, 5 %, 2 %, network points from 1000.
//
// Prize rows (card|month|fourth week|introduced): A001|3|700|1, A001|4|0|1,
// B001|3|1800|1, B001|4|0|1, C001|4|200|0.
namespace MemberScoreFixture {

// A database of `engine` with the members and purchases above and the installation's
// point scheme set to `scheme` ("prize", "network" or none).
inline std::unique_ptr<TQData> Connect(const QString& engine, const QString& scheme)
{
    auto data = std::make_unique<TQData>();
    if (!data->Connect(TestDb::InstalledDatabase(engine)))
        qWarning("connect failed: %s", qPrintable(data->LastError()));
    data->LoginName = QStringLiteral("manager");
    QStringList sql{QStringLiteral("delete from cm"), QStringLiteral("delete from gm")};
    const QList<QStringList> customers{
        {"1", "0.001.001", "A001", ""}, {"2", "0.001.002", "B001", "A001"}, {"3", "0.001.001", "C001", "B001"}};
    for (const QStringList& c : customers)
        sql << QStringLiteral("insert into cm (cm_areaname, cm_id, cm_name, cm_cardno, cm_introcard) "
                              "values ('%2', '%1', '客户%3', '%3', '%4')")
                   .arg(c[0], c[1], c[2], c[3]);
    const QList<QStringList> lines{{"1", "0.001.001", "2025-03-03 10:00:00", "1000"},
                                   {"1", "0.001.001", "2025-03-25 10:00:00", "700"},
                                   {"2", "0.001.002", "2025-03-26 10:00:00", "1800"},
                                   {"3", "0.001.001", "2025-04-23 10:00:00", "200"}};
    for (const QStringList& l : lines)
        sql << QStringLiteral("insert into gm (fcm_areaname, fcm_id, fdate, fgetmoney, fscore) "
                              "values ('%2', '%1', %3, %4, 0)")
                   .arg(l[0], l[1], data->Dialect()->DateLiteral(l[2]), l[3]);
    sql << QStringLiteral("update t_parameter set MemberScoreSet = 'MemMoneyOnce=100\r\nExpdPerScore=100\r\n"
                          "MoneyPerScoreA=1\r\nMoneyPerScoreB=2\r\nMoneyPerScoreC=3\r\nNetScoreCondition=1000\r\n"
                          "ExpdScoreRate=10\r\nIntroScoreRate=5\r\nNetScoreRate=2'");
    for (const QString& s : sql)
        if (!data->Exec(s))
            qWarning("%s\n%s", qPrintable(data->Query_Temp()->LastError()), qPrintable(s));
    if (!data->SetOption(Options::PointScheme, scheme))
        qWarning("option not set");
    return data;
}

// "card|month" of every visible row.
inline QStringList Keys(const TDataSet& rows)
{
    QStringList out;
    const int card = rows.FieldIndex(QStringLiteral("会员卡号"));
    const int month = rows.FieldIndex(QStringLiteral("月份"));
    for (int r = 0; r < rows.RecordCount(); ++r)
        out << rows.Value(r, card).toString() + QLatin1Char('|') + QString::number(rows.Value(r, month).toInt());
    return out;
}

}  // namespace MemberScoreFixture
