#pragma once
#include "admin/DemoBatch.h"
#include "admin/DemoLoad.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TCustomerCodes;

struct TDemoOptions {
    // At most MaxCustomers: a typing slip must not fill the disk for hours.
    static constexpr qint64 MaxCustomers = 10000000;
    qint64 Customers = 1000;
    quint64 Seed = 1;
    int BatchSize = 5000;  // customers (with their detail rows) per savepoint
    // Reference day of the data: ages, input dates and sales dates lie before it. Fixed,
    // so that a seed always gives the same rows.
    QDate Today = QDate(2025, 6, 30);
    // From this many customers on, the secondary indexes of the customer and detail
    // tables are dropped for the load and built again at its end.
    qint64 RebuildIndexesFrom = 20000;
    std::function<void(int percent)> Progress;  // optional
};

struct TDemoCounts {
    qint64 Regions = 0;  // regions added
    qint64 Staff = 0;    // staff added
    qint64 Customers = 0;
    qint64 FamilyMembers = 0;
    qint64 SalesLines = 0;
    qint64 FollowUps = 0;
};

// Fills a business database with realistic, deterministic demo data: a three-level
// region tree (provinces, cities, districts) under 0.001, a salesperson group with two
// salespeople per district, products, and customers with their family members, sales
// lines and follow-ups. The rows depend only on the seed and the options, never on the
// engine or the batch size. The whole load is one transaction, so a load cut short
// leaves the database as it was (with all its indexes); customers go in batches (a
// savepoint each) with multi-row bound INSERTs; a generator thread prepares the next batch while the
// current one is written. Only a database without customers is filled; the regions,
// staff and products it needs are reused when they are already there.
class TDemoGenerator {
public:
    TDemoGenerator(const QSqlDatabase& db, bool fileMode);
    ~TDemoGenerator();
    TDemoGenerator(const TDemoGenerator&) = delete;
    TDemoGenerator& operator=(const TDemoGenerator&) = delete;

    bool Generate(const TDemoOptions& options);
    // Customers whose code a workstation took while the demo data were written get the
    // next free code through `codes`, the one retrying insert of new customers (their
    // batch is then written customer by customer). Without it such a batch fails.
    void SetCustomerCodes(TCustomerCodes* codes) { FCodes = codes; }
    // Called with each batch just before it is written.
    std::function<void(const TDemoBatch&)> BeforeWrite;
    QString LastError() const { return FLastError; }
    TDemoCounts Counts() const { return FCounts; }

    // The check character of an 18-character identity number (GB 11643) for its
    // first 17 digits; a null QChar when they are not 17 digits.
    static QChar IdentityCheckChar(const QString& first17);

private:
    struct TImpl;
    bool fail(const QString& operation, const QString& error);
    bool exec(const QString& sql, QVariant* firstValue = nullptr);
    bool setupRegions();
    bool setupStaff();
    bool setupProducts();
    bool readMemberLevels();
    bool writeBatch(TDemoBatch& batch);
    // The customers in batches, inside Generate's transaction; `dropped` gets the
    // indexes dropped for the load (built again at its end).
    bool load(QList<QPair<QString, QString>>* dropped);
    bool writeCustomersOneByOne(TDemoBatch& batch, QString* error);
    // One batch of customers with their detail rows, ready for the load to write.
    void generateBatch(qint64 first, qint64 count, TDemoBatch* batch);

    QSqlDatabase FDb;
    TCustomerCodes* FCodes = nullptr;
    std::unique_ptr<TDemoLoad> FLoad;  // what differs between the engines
    TDemoOptions FOptions;
    QString FLastError;
    TDemoCounts FCounts;
    int FLastPercent = 0;  // the last progress reported
    TImpl* FImpl;
};
