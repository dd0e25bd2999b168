#pragma once
// The database storage: the objects below it kept in a relational database
// named by its property "Connection String" (see qvDBConnection.h for the
// texts understood): one row per object in Items, one per property in
// Properties, one per property attribute in PropertyAttributes. Each object
// and property keeps its row id in its "DBID" storage tag; the storage
// itself has "DBID" 0 and no Items row. Every value reaches the database as
// a bound parameter.
#include "storage/qvDBConnection.h"
#include "storage/qvStorage.h"

#include <QVariant>

#include <functional>
#include <memory>

// One statement on a storage's connection. OpenQry and Execute log a
// failure as "Error in query: \r\n" + SQL and raise it when RaiseException
// is set.
class TqvADOQuery
{
public:
    explicit TqvADOQuery(TqvDBConnection* AConnection) : FConnection(AConnection) {}
    QString SQL;
    // Values for the "?" placeholders, in order.
    QVariantList Parameters;
    bool OpenQry(bool RaiseException);
    // The number of rows affected (0 on a failure not raised).
    int Execute(bool RaiseException);
    // The rows of the last OpenQry.
    QSqlQuery* Query() { return FQuery; }
    TqvDBConnection* Connection() const { return FConnection; }

private:
    TqvDBConnection* FConnection;
    QSqlQuery* FQuery = nullptr;
};

class TqvADOStorage : public TqvStorage
{
    QV_CLASS(TqvADOStorage)
public:
    TqvADOStorage();
    ~TqvADOStorage() override;

    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;

    int DoObjectChildCount(TqvTreeObject* AObject) override;
    // Raises when the rows cannot be read, so the object stays not loaded;
    // an object without "DBID" runs no statement.
    void DoLoadObject(TqvTreeObject* AObject) override;
    using TqvStorage::DoDeleteObject;
    void DoDeleteObject(TqvTreeObject* AObject) override;
    // One transaction: the Items row (written again under its old id when it
    // is gone), the properties, their attributes.
    void DoSaveObject(TqvTreeObject* AObject) override;
    void DoLoadObjectChildrenList(TqvTreeObject* AObject) override;
    void DoLoadObjectChildren(TqvTreeObject* AObject) override;
    void DoLoadObjectTree(TqvTreeObject* AObject) override;
    void DoSaveObjectTree(TqvTreeObject* AObject) override;
    void DoLoadLargeImage(TqvLargeImageProperty* AProperty) override;
    void DoSaveLargeImage(TqvLargeImageProperty* AProperty) override;
    // Only the object's own rows go; its descendants' rows stay, so an undo
    // brings the object back with its children.
    void DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags) override;
    void DoDeleteProperty(const QString& APropertyPath, TqvTagList* AStorageTags) override;
    // The object's row takes its new parent in one transaction; the rows
    // below it follow, since they name it as their parent.
    void DoObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath,
                       TqvTagList* AStorageTags) override;
    bool ProvidesObjectMoved() const override { return true; }
    // Undo of a posted removal: the object keeps its old row id (its row is
    // written again under it by the save that follows), so the rows of its
    // children, left in place, are its children again.
    bool DoRestoreObject(TqvTreeObject* AObject, const QString& AGUIDPath, TqvTagList* AStorageTags) override;
    bool UserSelectable() override { return false; }
    void OnNewWizardFinish(bool& AStop) override;
    // A staged object's rows are written in one transaction, held open on
    // the storage's one connection until the commit (or rolled back by the
    // abort). Meanwhile the writes for objects outside it wait and follow
    // the end, so a rollback never takes them along.
    void DoBeginStagedObject(TqvTreeObject* AObject) override;
    void DoCommitStagedObject(TqvTreeObject* AObject) override;
    void DoAbortStagedObject(TqvTreeObject* AObject) override;
    // A new query on the storage's connection, nil when there is none; the
    // caller frees it.
    virtual TqvADOQuery* NewQuery();
    virtual void MakeCompatibleDatabase();

    bool HasColorColumn = false;
    bool HasQtyColumn = false;
    bool HasOrderIndexColumn = false;
    bool HasIconColumn = false;

    const QString& ConnectionText() const { return FConnectionString; }
    // The storage's open connection, opened (again when the connection text
    // changed) on demand; nil when there is no connection text or the
    // storage declines (the Access storage's folder question). Raises
    // EqvDatabaseError when the database cannot be opened.
    TqvDBConnection* Connection();
    // Closes the connection (it opens again on the next use).
    void CloseConnection();

protected:
    // Called before a connection opens; false declines it.
    virtual bool PrepareDatabase() { return true; }

    QString FConnectionString;

private:
    void LoadChildRows(TqvTreeObject* AObject, bool AFull);
    // Inserts a row and returns its id; AKnownId > 0 writes it under that id.
    int InsertRow(const QString& ATable, const QString& AIdColumn, const QStringList& AColumns,
                  QVariantList AValues, int AKnownId);
    // Writes the row of id AId; a row gone meanwhile (none updated) is
    // inserted again under that id. True when it was inserted.
    bool UpdateRow(const QString& ATable, const QString& AIdColumn, const QStringList& AColumns,
                   const QVariantList& AValues, int AId);
    // Adds the property's attribute fingerprint, to be kept once committed.
    void SaveProperty(TqvTreeObject* AObject, int AItemId, TqvProperty* AProperty, bool AForce,
                      QList<QPair<int, size_t>>& AAttributePrints);
    void DeleteRowsOf(int AItemId);
    // Drops the rows' fingerprints below, with the connection they hold for.
    void ResetConnection();

    // The writes for objects outside the staged object wait while it is
    // staged: true when AWrite was kept for its end. AGUIDPath (or, for a
    // property, APropertyPath) says where the write goes.
    bool DeferredWrite(const QString& AGUIDPath, const QString& APropertyPath, std::function<void()> AWrite);
    // Ends the staging: the held transaction committed or rolled back, then
    // the waiting writes.
    void EndStaging(bool ACommit);

    std::unique_ptr<TqvDBConnection> FConnection;
    // The object staged and whether its transaction is open.
    TqvGuardedRef<TqvTreeObject> FStagedObject;
    bool FStaging = false;
    QList<std::function<void()>> FDeferredWrites;
    // Fingerprints of the Items rows and of the property attributes this
    // connection last wrote or read back, by row id: a save whose values
    // match leaves the row alone, one statement (a server round trip) less.
    QHash<int, size_t> FItemRowPrints;
    QHash<int, size_t> FAttributePrints;
};

class TqvMSAccessStorage : public TqvADOStorage
{
    QV_CLASS(TqvMSAccessStorage)
public:
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    bool UserSelectable() override { return false; }
    void MakeCompatibleDatabase() override;

    const QString& FileName() const { return FFileName; }
    // "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<file>;Persist Security
    // Info=False;", empty without a file name.
    QString ConnectionString() const;

protected:
    // Asks to create a missing folder and creates a missing database file.
    bool PrepareDatabase() override;

    QString FFileName;
};

// The "DBID" storage tag: false when it is missing or not a number.
bool GetDBID(TqvTagList* ATags, int& AId);
void SetDBID(TqvTagList* ATags, int AId);

void RegisterADOStorageClasses();
