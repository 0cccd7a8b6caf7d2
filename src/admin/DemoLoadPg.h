#pragma once
#include "admin/DemoLoad.h"

// The demo load of server mode: multi-row INSERT texts made on the generator's thread
// and run as they are; commits without waiting for the disk, and (for a superuser) no
// per-row foreign-key triggers.
class TDemoLoadPg : public TDemoLoad {
public:
    explicit TDemoLoadPg(const QSqlDatabase& db) : TDemoLoad(db) {}

    bool Begin(QString* error) override;
    void Prepare(TDemoBatch& batch) const override;
    bool Write(const TDemoRows& rows, QString* error) override;
    QString SecondaryIndexesSql() const override;
    void End() override;
    void Analyze() override;

    // Multi-row INSERT texts for the rows; texts are quoted by SqlText::Quoted.
    static QStringList InsertStatements(const TDemoRows& rows);

private:
    bool FReplicaRole = false;
};
