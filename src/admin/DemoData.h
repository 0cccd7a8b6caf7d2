#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Word lists and place names for the demo data: a few sales areas with real city and
// district names, their division codes (the first six digits of an identity number),
// post codes and telephone area codes; common surnames with their weights; given-name
// characters; streets, housing estates, work units, products and follow-up texts.
// Values of fields with a drop-down list are items of that list in the seed
// (db/seed/110_metadata.sql, usertypeitem), so that the forms offer what the rows hold.
namespace DemoData {

struct TDistrict {
    QString Name;
    QString DivisionCode;  // six digits, as in identity numbers
    QString PostCode;
    int Weight = 1;        // share of the customers
};

struct TCity {
    QString Name;
    QString TelCode;  // "010", "0571", ...
    QList<TDistrict> Districts;
};

// A sales area ("华东区") of the region tree's first level.
struct TProvince {
    QString Name;
    QList<TCity> Cities;
};

struct TWeighted {
    QString Text;
    int Weight = 1;
};

struct TProduct {
    QString Name;
    QString Kind;   // item_kind name
    QString Type;   // 产品, 赠品 or 都是
    QString Unit;
    QString Norm;
    double Price = 0;
    double Score = 0;        // points per unit
    double ChangeScore = 0;  // points to redeem one unit
    int UseTimes = 0;        // days of service per unit; 0 for goods
};

const QList<TProvince>& Provinces();
const QList<TWeighted>& Surnames();
const QStringList& MaleNameChars();
const QStringList& FemaleNameChars();
const QStringList& Streets();
const QStringList& Estates();
const QStringList& CompanyNames();
const QStringList& CompanyKinds();
const QStringList& Institutions();
const QStringList& Duties();         // list "职业" (retired customers: "离退休")
const QStringList& Degrees();
const QStringList& Interests();
const QStringList& Sources();        // list "客户来源"
const QStringList& Channels();       // list "了解途径": how the customer heard of the business
const QStringList& CustomerTypes();  // list "客户类型"
const QList<TWeighted>& Places();    // list "购买地点" (gm.fzgname)
const QStringList& CustomerMemos();
const QList<TProduct>& Products();
struct TFollowKind {
    QString Name;       // follow.fcmtype
    int Weight = 1;     // share of the follow-ups
    QStringList Notes;  // texts of follow.fmemo that go with it
    QStringList Intentions;  // follow.fcmtype ("客户意向") that go with it
};

const QStringList& FollowWays();  // follow.fbyway (list "跟进方式")
const QList<TFollowKind>& FollowKinds();
const QStringList& MobilePrefixes();   // three digits

}  // namespace DemoData
