#pragma once
// Lists: tree objects that supply rows to list-valued properties, the lists
// work area and scripts. Each makes, on request, a fresh dataset that the
// caller owns, opens and frees. The ADO list runs an SQL statement against
// any database the connection texts of qvDBConnection.h reach; the Access
// list storage shows each table of a database file as one ADO list and
// saves nothing.
#include "model/qvTreeObjects.h"
#include "storage/qvDBConnection.h"
#include "storage/qvDataSet.h"
#include "storage/qvStorage.h"

class TqvList : public TqvTreeObject
{
    QV_CLASS(TqvList)
public:
    // A new, closed dataset; nil for the base.
    virtual TqvDataSet* MakeDataSet() { return nullptr; }
};

class TqvADOList : public TqvList
{
    QV_CLASS(TqvADOList)
public:
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    // A query dataset on "ConnectionString" with "SQL" (both evaluated);
    // a non-empty "Filter" filters its rows.
    TqvDataSet* MakeDataSet() override;

    const QString& GetConnectionString() const { return FConnectionString; }
    const QString& GetSQL() const { return FSQL; }
    const QString& GetFilter() const { return FFilter; }

protected:
    QString FConnectionString;
    QString FSQL;
    QString FFilter;
};

class TqvMSAccessListStorage : public TqvStorage
{
    QV_CLASS(TqvMSAccessListStorage)
public:
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void PropertyRemoved(TqvProperty* AProperty) override;
    int DoObjectChildCount(TqvTreeObject* AObject) override;
    void DoLoadObjectChildrenList(TqvTreeObject* AObject) override;
    bool UserSelectable() override { return false; }

    // Sets "FileName" as an undoable change.
    void SetFileName(const QString& AValue);
    QString GetFileName();
    // Lower-case ".accdb" gives the ACE provider text, any other file the
    // Jet text; empty without a file name.
    QString ConnectionString();
    // A read-only connection on the file; nil without a file name or when
    // the file is missing. Raises when the file cannot be opened.
    std::unique_ptr<TqvDBConnection> NewConnection();

private:
    QString FFileName;
    bool FFileNamePending = true;
};

void RegisterListClasses();
