/*
 * Keeps an object tree in three database tables: Items holds one row per object with its parent's
 * id, Properties one per property, PropertyAttributes one per attribute. An object and a property
 * remember their row id in a DBID storage tag; the storage itself is id 0 and has no Items row.
 * Connection opens the database on demand and drops what was cached for an earlier one. Saving an
 * object runs in one transaction and skips rows whose fingerprint matches what this connection
 * last wrote. While an object is staged, saves and moves outside it are queued until EndStaging.
 */
#include "storage/qvADOStorage.h"

#include "model/qvClassRegistryOnce.h"
#include "base/qvActionLog.h"
#include "base/qvExceptionText.h"
#include "base/qvBaseServices.h"
#include "base/qvNumberFormat.h"
#include "base/qvStrings.h"
#include "base/qvWindows.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvTextProperty.h"
#include "pages/qvGraphic.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

namespace {
// The tag that ties an object or a property to its row. Without it a save inserts a new row and a
// load has nothing to look for.
const QString cDBID = QStringLiteral("DBID");

// Looks the property up without starting a load of the object. A property that is not there gives
// a null text, which Text then stores as NULL rather than as an empty text.
QString FormulaOf(TqvTreeObject* AObject, const QString& AName)
{
    TqvProperty* p = PropertyNoLoad(AObject->Properties(), AName);
    return p ? p->GetFormula() : QString();
}

// A text column's value: NULL for a null text.
QVariant Text(const QString& AValue)
{
    return AValue.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AValue);
}

QVariant NullText() { return QVariant(QMetaType(QMetaType::QString)); }

// The result text of Color, Qty, OrderIndex or Icon for the Items row; NULL
// when missing or inherited (and for an Icon that is a picture).
QVariant ColumnValue(TqvTreeObject* AObject, const QString& AName)
{
    // Only a property the object owns and does not inherit counts, so an inherited value is not
    // frozen into the object's row, where it would later look like its own.
    TqvProperty* p = PropertyNoLoad(AObject->OwnProperties(), AName);
    if (!p || p->IsInherited())
        return NullText();
    if (AName == QLatin1String("Icon") && p->GetFormula().isEmpty()) {
        auto* image = dynamic_cast<TqvImageProperty*>(p);
        if (image && image->Image())
            return NullText();
    }
    return p->ResultAsString();
}

// Name=Value lines split in order.
QList<QPair<QString, QString>> AttributePairs(TqvProperty* AProperty)
{
    QStringList lines;
    AProperty->GetAttributes(lines);
    QList<QPair<QString, QString>> pairs;
    for (const QString& line : lines) {
        // Splits at the first "=": "a=b=c" gives the name a and the value "b=c". A line without
        // "=" or with nothing before it is dropped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        pairs.append({line.left(eq), line.mid(eq + 1)});
    }
    return pairs;
}

int IntOf(const QVariant& AValue, int ADefault = 0)
{
    // An invalid variant or text that is no number gives the default, so callers can tell "no id"
    // (-1) from a real one and can count an empty MAX as 0.
    bool ok = false;
    const int v = AValue.toInt(&ok);
    return ok ? v : ADefault;
}

// Tag values assigned inside a transaction, put back when it rolls back.
struct TagUndo
{
    // Each entry pairs a tag list with the DBID it had before the change, an empty value where it
    // had none. The lists are not owned, so the record is meant to live no longer than one save.
    QList<QPair<TqvTagList*, Value>> Saved;
    void Set(TqvTagList* ATags, int AId)
    {
        Saved.append({ATags, ATags->HasTag(cDBID) ? ATags->GetValue(cDBID) : Value()});
        SetDBID(ATags, AId);
    }
    void Revert()
    {
        // Goes backwards so that a list assigned twice ends with its oldest value: after the
        // changes 3 to 7 and 7 to 9 it puts back 7 first and then 3.
        for (qsizetype i = Saved.size() - 1; i >= 0; --i)
            Saved[i].first->SetValue(cDBID, Saved[i].second);
    }
};
// Points to the TagUndo on the stack of the DoSaveObject now running in this thread and is null
// otherwise. DoSaveObject clears it on success and on failure; left set, it would point to a
// record that no longer exists.
thread_local TagUndo* gTagUndo = nullptr;

// New row ids given during a save go through here, not straight to SetDBID, so that a rollback
// does not leave tags naming rows that were never committed.
void AssignDBID(TqvTagList* ATags, int AId)
{
    if (gTagUndo)
        gTagUndo->Set(ATags, AId);
    else
        SetDBID(ATags, AId);
}

// A fingerprint of a row's values, nulls told from empty texts.
size_t RowPrint(const QVariantList& AValues)
{
    size_t h = qHash(AValues.size());
    // toString gives an empty text for a null as well, so the null flag is hashed beside it;
    // without it a change from NULL to an empty text would pass as "nothing changed" and not be
    // written.
    for (const QVariant& v : AValues)
        h = qHashMulti(h, v.isNull(), v.toString());
    return h;
}

size_t AttributesPrint(const QList<QPair<QString, QString>>& APairs)
{
    size_t h = qHash(APairs.size());
    // Names are hashed in upper case because SaveProperty matches them without regard to case. The
    // order counts: the same attributes in another order give another print, which costs one more
    // read of the stored rows but no update.
    for (const auto& [name, value] : APairs)
        h = qHashMulti(h, name.toUpper(), value);
    return h;
}

struct ItemsLoading
{
    TqvTreeObjectList* List;
    // Pairs BeginLoading with EndLoading by scope, so the list leaves its loading state also when
    // LoadChildRows returns early or raises.
    explicit ItemsLoading(TqvTreeObjectList* AList) : List(AList) { List->BeginLoading(); }
    ~ItemsLoading() { List->EndLoading(); }
};

// Light-load columns of Items.
struct ItemColumns
{
    int ItemID = -1, GUID = -1, Name = -1, Class = -1, Type = -1, Color = -1, Qty = -1, OrderIndex = -1,
        Icon = -1, ChildCount = -1;
    explicit ItemColumns(const QSqlRecord& R)
    {
        // indexOf gives -1 for a column the table does not have, and LoadChildRows reads such a
        // column as an empty value. A table without Color, Qty, OrderIndex or Icon therefore still
        // loads.
        ItemID = R.indexOf(QStringLiteral("ItemID"));
        GUID = R.indexOf(QStringLiteral("GUID"));
        Name = R.indexOf(QStringLiteral("Name"));
        Class = R.indexOf(QStringLiteral("Class"));
        Type = R.indexOf(QStringLiteral("Type"));
        Color = R.indexOf(QStringLiteral("Color"));
        Qty = R.indexOf(QStringLiteral("Qty"));
        OrderIndex = R.indexOf(QStringLiteral("OrderIndex"));
        Icon = R.indexOf(QStringLiteral("Icon"));
        ChildCount = R.indexOf(QStringLiteral("ChildCount"));
    }
};

void SetPropertyFromColumn(TqvTreeObject* AChild, const QString& AName, TqvClass AKind, const QString& AValue)
{
    // Takes the property the object already owns, whatever its kind; AKind matters only when a new
    // one is made. The formula is set in the loading state because the value comes from the
    // database and is no edit.
    TqvProperty* p = PropertyNoLoad(AChild->OwnProperties(), AName);
    if (!p)
        p = AChild->OwnProperties()->New(AKind, AName, QString());
    if (!p)
        return;
    p->BeginLoading();
    p->SetFormula(AValue);
    p->EndLoading();
}
}

bool GetDBID(TqvTagList* ATags, int& AId)
{
    // On failure AId keeps the value the caller gave it, so callers start it at 0 or -1 to suit
    // their own test. A tag whose value is no integer counts as no id.
    if (!ATags || !ATags->HasTag(cDBID))
        return false;
    int32_t v = 0;
    if (!TryVarAsInteger(ATags->GetValue(cDBID), v))
        return false;
    AId = v;
    return true;
}

void SetDBID(TqvTagList* ATags, int AId)
{
    if (ATags)
        ATags->SetValue(cDBID, Value(int32_t(AId)));
}

// ---- TqvADOQuery ---------------------------------------------------------------------------------

bool TqvADOQuery::OpenQry(bool RaiseException)
{
    try {
        // The result belongs to the connection and FQuery only points to it. A failed statement
        // clears the pointer, so an earlier result cannot be read as the new one; exceptions other
        // than EqvDatabaseError pass through whatever RaiseException says.
        FQuery = &FConnection->Exec(SQL, Parameters);
        return true;
    } catch (const EqvDatabaseError&) {
        FQuery = nullptr;
        if (RaiseException)
            throw;
        return false;
    }
}

int TqvADOQuery::Execute(bool RaiseException)
{
    try {
        FQuery = &FConnection->Exec(SQL, Parameters);
        // With RaiseException off a failure returns 0, the same as a statement that touched no
        // row; a caller that must tell the two apart has to let it raise. The driver may answer -1
        // when it cannot count.
        return FQuery->numRowsAffected();
    } catch (const EqvDatabaseError&) {
        FQuery = nullptr;
        if (RaiseException)
            throw;
        return 0;
    }
}

// ---- TqvADOStorage -------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvADOStorage, TqvStorage)

TqvADOStorage::TqvADOStorage() { SetDBID(StorageTags(), 0); }

TqvADOStorage::~TqvADOStorage() = default;

void TqvADOStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("ADOStorage") << QStringLiteral("TqvADOStorage");
}

void TqvADOStorage::OnNew()
{
    TqvTreeObject::OnNew();
    SetTypeUnlessSet(QStringLiteral("ADO Storage"));
    // Only this exact class asks for a connection text. A derived storage that comes through here
    // adds the input that suits it, as TqvMSAccessStorage does with a file name.
    if (ClassType() == TqvADOStorage::StaticClass())
        AddDefinitionInput(QStringLiteral("Connection String"), TqvConnectionStringProperty::StaticClass());
}

void TqvADOStorage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvStorage::DoUpdateRapidFireVariables(AProperty);
    if (!AProperty || !AProperty->NameFlatIs(QStringLiteral("CONNECTIONSTRING")))
        return;
    // Only the text is taken over here. The open connection stays until the next call of
    // Connection, which compares the two texts and opens anew when they differ.
    FConnectionString = AProperty->ResultAsString();
    if (!AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
    // Asked again: the new database may hold children.
    FHasChildren = Value();
}

// Gives the one shared connection, opening it on first use or after the text changed. Null means
// there is no text or PrepareDatabase declined; a failure to open raises. Callers must not free it
// or keep it across a change of the connection text.
TqvDBConnection* TqvADOStorage::Connection()
{
    if (FConnectionString.trimmed().isEmpty()) {
        ResetConnection();
        return nullptr;
    }
    if (FConnection && FConnection->ConnectionString() == FConnectionString)
        return FConnection.get();
    // The old connection goes before PrepareDatabase runs, so a refusal there leaves none behind,
    // and a later call tries again.
    ResetConnection();
    if (!PrepareDatabase())
        return nullptr;
    FConnection = std::make_unique<TqvDBConnection>(FConnectionString);
    // The names are compared in upper case. An empty list means the Items table is not there yet;
    // the flags then keep their values until MakeCompatibleDatabase has made the tables and
    // connects again.
    const QStringList columns = FConnection->Columns(QStringLiteral("Items"));
    if (!columns.isEmpty()) {
        HasColorColumn = columns.contains(QLatin1String("COLOR"));
        HasQtyColumn = columns.contains(QLatin1String("QTY"));
        HasOrderIndexColumn = columns.contains(QLatin1String("ORDERINDEX"));
        HasIconColumn = columns.contains(QLatin1String("ICON"));
    }
    return FConnection.get();
}

void TqvADOStorage::CloseConnection() { ResetConnection(); }

void TqvADOStorage::ResetConnection()
{
    // The fingerprints say what this connection wrote last. Carried over to another database they
    // would make DoSaveObject skip rows that were never written there.
    FConnection.reset();
    FItemRowPrints.clear();
    FAttributePrints.clear();
}

TqvADOQuery* TqvADOStorage::NewQuery()
{
    // The caller frees the query, but the connection in it stays the storage's own, so the query
    // must not be used after the connection was reset.
    TqvDBConnection* c = Connection();
    return c ? new TqvADOQuery(c) : nullptr;
}

void TqvADOStorage::MakeCompatibleDatabase()
{
    TqvDBConnection* c = Connection();
    if (!c)
        return;
    for (const QString& sql : c->Dialect().CreateTables)
        c->ExecDirect(sql);
    // The new table's optional columns are known at once.
    CloseConnection();
    // Connecting again runs the column check on the new Items table; without it the optional
    // columns would stay unknown and saves would leave them out.
    Connection();
}

// Returns true only when the row was no longer there and has been inserted again under its old id;
// callers take that as a sign that the rows depending on it are gone too. A connection must exist
// before the call.
bool TqvADOStorage::UpdateRow(const QString& ATable, const QString& AIdColumn, const QStringList& AColumns,
                              const QVariantList& AValues, int AId)
{
    QStringList sets;
    for (const QString& col : AColumns)
        sets << col + QStringLiteral(" = ?");
    // The id is bound last because its placeholder stands in the WHERE clause, after those of the
    // columns: "UPDATE Items SET Name = ?, Type = ? WHERE ItemID = ?" takes name, type, id.
    QVariantList updateValues = AValues;
    updateValues << AId;
    QSqlQuery& q = Connection()->Exec(QStringLiteral("UPDATE ") + ATable + QStringLiteral(" SET ") +
                                          sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + AIdColumn +
                                          QStringLiteral(" = ?"),
                                      updateValues);
    // Exactly 0 touched rows means the row is gone. A driver that cannot count answers -1, which
    // passes as updated, so no second row is inserted on a guess.
    if (q.numRowsAffected() != 0 || AId <= 0)
        return false;
    InsertRow(ATable, AIdColumn, AColumns, AValues, AId);
    return true;
}

// Returns the id of the new row, found in one of four ways: the known id, MAX plus one, RETURNING,
// or the driver's last insert id. It raises when the database gives none, since a row without a
// known id could not be updated later.
int TqvADOStorage::InsertRow(const QString& ATable, const QString& AIdColumn, const QStringList& AColumns,
                             QVariantList AValues, int AKnownId)
{
    TqvDBConnection* c = Connection();
    QStringList columns = AColumns;
    int id = AKnownId;
    if (id <= 0 && !c->Dialect().HasLastInsertId && c->Target().Kind != dbkPostgreSQL) {
        // No id from the driver (ODBC): the next one, read inside the
        // writing transaction.
        QSqlQuery& q = c->Exec(QStringLiteral("SELECT MAX(") + AIdColumn + QStringLiteral(") FROM ") + ATable);
        // With a highest id of 41 the new row gets 42; in an empty table MAX is NULL, counts as 0,
        // and the first row gets 1.
        id = (q.next() ? IntOf(q.value(0)) : 0) + 1;
        q.finish();
    }
    // A known or computed id is written as a column of its own. Otherwise the column is left out,
    // and the database numbers the row.
    if (id > 0) {
        columns << AIdColumn;
        AValues << id;
    }
    QString sql = QStringLiteral("INSERT INTO ") + ATable + QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(") VALUES (") + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                  QLatin1Char(')');
    // PostgreSQL hands the new id back as a result row of the INSERT itself, so the clause is
    // added only when the id is not known beforehand.
    const bool returning = id <= 0 && c->Target().Kind == dbkPostgreSQL;
    if (returning)
        sql += QStringLiteral(" RETURNING ") + AIdColumn;
    QSqlQuery& q = c->Exec(sql, AValues);
    if (id > 0)
        return id;
    if (returning) {
        const int newId = q.next() ? IntOf(q.value(0), -1) : -1;
        q.finish();
        if (newId <= 0)
            RaiseQueryError(sql, QStringLiteral("no row id was returned"));
        return newId;
    }
    const int newId = IntOf(q.lastInsertId(), -1);
    if (newId <= 0)
        RaiseQueryError(sql, QStringLiteral("no row id was returned"));
    return newId;
}

void TqvADOStorage::DoSaveObject(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    // An object outside the staged one must not join its transaction, or an abort would undo this
    // save too. The queued call holds a guarded reference and checks that the object still exists
    // and still lies in this storage when its turn comes.
    if (FStaging && DeferredWrite(AObject->FullGUIDPath(), QString(), [this, object = TqvGuardedRef<TqvTreeObject>(AObject)] {
            if (TqvTreeObject* o = object.Get(); o && (o == this || o->HasAsParent(this)))
                SaveObject(o);
        }))
        return;
    TqvDBConnection* c = Connection();
    if (!c)
        return;
    const bool self = AObject == this;
    int parentId = 0;
    bool hasParentId = true;
    if (!self) {
        TqvTreeObject* parent = AObject->Parent();
        // A top-level object finds id 0 here, the storage's own tag. Without a parent id the save
        // goes on after the message and the row gets a NULL ParentID.
        hasParentId = parent && GetDBID(parent->StorageTags(), parentId);
        if (!hasParentId)
            DebugMessage(QStringLiteral("Parent DBID should be assigned"));
    }
    // From here to the end of the transaction, changes in memory are only noted: new tags in undo,
    // fingerprints in itemPrint and attributePrints, saved properties in written. They take full
    // effect after the commit, so a failed save can be repeated.
    TagUndo undo;
    gTagUndo = &undo;
    QList<TqvProperty*> written;
    size_t itemPrint = 0;
    QList<QPair<int, size_t>> attributePrints;
    c->Begin();
    try {
        int id = 0;
        const bool hasId = GetDBID(AObject->StorageTags(), id);
        // Its row was deleted (an undone removal): written again under its
        // old id, with every property.
        bool rowBack = false;
        // The storage carries id 0 and is left out: its properties are stored under ItemID 0, but
        // it has no row in Items.
        if (!self || id != 0) {
            QStringList columns{QStringLiteral("GUID"),  QStringLiteral("ParentID"), QStringLiteral("ParentGUID"),
                                QStringLiteral("Name"),  QStringLiteral("Class"),    QStringLiteral("Type")};
            TqvTreeObject* parent = AObject->Parent();
            QVariantList values{AObject->GetGUID(),
                                hasParentId ? QVariant(parentId) : QVariant(QMetaType(QMetaType::Int)),
                                parent ? Text(parent->GetGUID()) : NullText(),
                                Text(FormulaOf(AObject, QStringLiteral("Name"))),
                                AObject->DefaultClassIdentifier(),
                                Text(FormulaOf(AObject, QStringLiteral("Type")))};
            // Only columns the table really has are named; naming another would make the whole
            // statement fail on a database without it.
            const std::pair<bool, const char*> optional[] = {{HasColorColumn, "Color"},
                                                             {HasQtyColumn, "Qty"},
                                                             {HasOrderIndexColumn, "OrderIndex"},
                                                             {HasIconColumn, "Icon"}};
            for (const auto& [present, name] : optional)
                if (present) {
                    columns << QLatin1String(name);
                    values << ColumnValue(AObject, QLatin1String(name));
                }
            itemPrint = RowPrint(values) ^ qHash(hasParentId);
            // An id without a recorded print gives 0 from the hash, so 0 stands for "not known"
            // and is not accepted as a match; the row is then simply written.
            if (hasId && FItemRowPrints.value(id) == itemPrint && itemPrint != 0) {
                // This connection wrote these very values last.
            } else if (hasId) {
                if (UpdateRow(QStringLiteral("Items"), QStringLiteral("ItemID"), columns, values, id))
                    rowBack = true;
            } else {
                // The id must be assigned before the properties are saved, because their rows name
                // it as ItemID.
                id = InsertRow(QStringLiteral("Items"), QStringLiteral("ItemID"), columns, values, 0);
                AssignDBID(AObject->StorageTags(), id);
            }
        }
        TqvPropertyList* props = AObject->OwnProperties();
        for (int i = 0; i < props->Count(); ++i) {
            TqvProperty* p = props->GetProperty(i);
            if (p->IsInherited())
                continue;
            // The storage's defining properties, such as the connection text, are needed to reach
            // this database at all, so they are not kept inside it.
            if (self && (p->StorageDefinition() || IsPartialLoadPropertyName(p->GetName())))
                continue;
            int pid = -1;
            const bool hasPid = GetDBID(p->StorageTags(), pid) && pid >= 0;
            // A property is skipped only when it is unchanged, has a row, and its item's row was
            // still there. After rowBack even unchanged ones are written, since DeleteRowsOf
            // removed their rows together with the item's.
            if (!p->GetModified() && hasPid && !rowBack)
                continue;
            SaveProperty(AObject, id, p, rowBack, attributePrints);
            written << p;
        }
        c->Commit();
        // Known once they are in the database.
        if (itemPrint != 0)
            FItemRowPrints.insert(id, itemPrint);
        // Recording the prints before the commit would make the next save skip rows that a
        // rollback had taken back.
        for (const auto& [pid, print] : attributePrints)
            FAttributePrints.insert(pid, print);
    } catch (...) {
        // The pointer is cleared first, because Rollback may raise and undo is about to leave the
        // stack. Then rows and tags both go back to the state before the save, and the caller gets
        // the original error.
        gTagUndo = nullptr;
        c->Rollback();
        undo.Revert();
        throw;
    }
    gTagUndo = nullptr;
    // Done last, so that after a failed save the properties still count as modified and the next
    // save writes them again.
    for (TqvProperty* p : written)
        p->SetModified(false);
}

void TqvADOStorage::SaveProperty(TqvTreeObject* AObject, int AItemId, TqvProperty* AProperty, bool AForce,
                                 QList<QPair<int, size_t>>& AAttributePrints)
{
    (void)AForce;
    TqvDBConnection* c = Connection();
    // The buffer is closed at the end of its scope; only then is data tested and bound below.
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        AProperty->GetData(&buffer);
    }
    const bool largeImage = AProperty->InheritsFrom(TqvLargeImageProperty::StaticClass());
    QStringList columns{QStringLiteral("GUID"), QStringLiteral("ItemGUID"), QStringLiteral("ItemID"),
                        QStringLiteral("Name"), QStringLiteral("Formula"),  QStringLiteral("Class"),
                        QStringLiteral("Result")};
    // The values stand in the order of the columns above; both lists must change together. A large
    // image stores an empty result text instead of evaluating one, its content being the Data
    // bytes that DoSaveLargeImage writes.
    QVariantList values{AProperty->GetGUID(),
                        AObject->GetGUID(),
                        AItemId,
                        AProperty->GetName(),
                        Text(AProperty->GetFormula()),
                        AProperty->DefaultPropertyClassIdentifier(),
                        largeImage ? QString(QLatin1String("")) : AProperty->ResultAsString()};
    // The kinds whose bytes are their value write them even when empty, so
    // a cleared file or stream leaves no old bytes behind.
    const bool carriesBytes = AProperty->InheritsFrom(TqvFileProperty::StaticClass()) ||
                              AProperty->InheritsFrom(TqvStreamProperty::StaticClass());
    // For other kinds an empty buffer leaves the Data column out of the statement, so bytes
    // already stored in the row stay as they are.
    if (!data.isEmpty() || carriesBytes) {
        columns << QStringLiteral("Data");
        values << (data.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(data));
    }
    int pid = -1;
    bool inserted = false;
    // inserted is true for a new row and for one UpdateRow had to bring back. In both cases the
    // attribute rows cannot be relied on, so the shortcut below is not taken.
    if (GetDBID(AProperty->StorageTags(), pid) && pid >= 0) {
        inserted = UpdateRow(QStringLiteral("Properties"), QStringLiteral("PropertyID"), columns, values, pid);
    } else {
        pid = InsertRow(QStringLiteral("Properties"), QStringLiteral("PropertyID"), columns, values, 0);
        AssignDBID(AProperty->StorageTags(), pid);
        inserted = true;
    }

    // Attributes: the stored rows are read first, then each is kept,
    // updated or deleted, and the new names are inserted; none are read
    // when this connection wrote the same ones last to a row still there.
    QList<QPair<QString, QString>> wanted = AttributePairs(AProperty);
    const size_t print = AttributesPrint(wanted);
    AAttributePrints.append({pid, print});
    // The print was already handed to the caller, which records it after the commit. A property
    // never written on this connection gives 0 here and goes on to the comparison with the stored
    // rows.
    if (!inserted && FAttributePrints.value(pid) == print)
        return;
    struct Row
    {
        int Id;
        QString Attribute, Value;
    };
    QList<Row> rows;
    {
        QSqlQuery& q = c->Exec(
            QStringLiteral("SELECT AttributeID, Attribute, Value FROM PropertyAttributes WHERE PropertyID = ?"), {pid});
        // The rows are copied and the query finished before the loop below sends its own
        // statements over the same connection.
        while (q.next())
            rows.append({IntOf(q.value(0)), q.value(1).toString(), q.value(2).toString()});
        q.finish();
    }
    // Example: stored are 7 Color=red and 8 Size=2, wanted are color=blue and Unit=m. Row 7 is
    // updated to blue, row 8 is deleted, and Unit is inserted after the loop.
    for (const Row& r : rows) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < wanted.size() && found < 0; ++i)
            if (wanted[i].first.compare(r.Attribute, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0) {
            c->Exec(QStringLiteral("DELETE FROM PropertyAttributes WHERE AttributeID = ?"), {r.Id});
            continue;
        }
        if (wanted[found].second != r.Value)
            c->Exec(QStringLiteral("UPDATE PropertyAttributes SET Value = ? WHERE AttributeID = ?"),
                    {wanted[found].second, r.Id});
        // A wanted pair is used up by the first row that matches it. A second stored row of the
        // same name then finds no partner and is deleted, which leaves one row per name.
        wanted.removeAt(found);
    }
    // What is left in wanted had no stored row. The insert makes a new AttributeID for each pair,
    // and pid ties it to the property.
    for (const auto& [name, value] : wanted)
        InsertRow(QStringLiteral("PropertyAttributes"), QStringLiteral("AttributeID"),
                  {QStringLiteral("PropertyID"), QStringLiteral("Attribute"), QStringLiteral("Value")},
                  {pid, name, value}, 0);
}

namespace {
// One stored property with its attributes.
struct PropertyRow
{
    int Id = -1;
    QString Name, Class, GUID, Formula;
    QByteArray Data;
    QStringList Attributes;
};

// The property rows of the objects the statements select, by ItemID. The
// first statement's columns: ItemID, PropertyID, Name, Class, GUID, Formula,
// Data; the second's: PropertyID, Attribute, Value of the same properties'
// attributes, ordered by PropertyID and AttributeID. Two statements, not one
// join: a joined row would carry every property column once per attribute.
QHash<int, QList<PropertyRow>> ReadPropertyRows(TqvDBConnection* AConnection, const QString& APropertiesSQL,
                                                const QString& AAttributesSQL, int AId)
{
    QHash<int, QList<PropertyRow>> byItem;
    {
        QSqlQuery& q = AConnection->Exec(APropertiesSQL, {AId});
        QList<PropertyRow>* rows = nullptr;
        int item = -1;
        while (q.next()) {
            const int itemId = IntOf(q.value(0), -1);
            // The target list is looked up again only when the item changes. Keeping the pointer
            // is allowed because byItem gets no new key between two rows of the same item; a new
            // key could move the lists.
            if (!rows || itemId != item) {
                item = itemId;
                rows = &byItem[itemId];
            }
            PropertyRow r;
            r.Id = IntOf(q.value(1), -1);
            r.Name = q.value(2).toString();
            r.Class = q.value(3).toString();
            r.GUID = q.value(4).toString();
            r.Formula = q.value(5).toString();
            r.Data = q.value(6).toByteArray();
            rows->append(std::move(r));
        }
        q.finish();
    }
    // Without properties there can be no attribute to attach, so the second statement is spared.
    if (byItem.isEmpty())
        return byItem;
    // The lists are complete: pointers to their rows hold from here.
    QHash<int, PropertyRow*> byId;
    for (auto it = byItem.begin(); it != byItem.end(); ++it)
        for (PropertyRow& r : *it)
            byId.insert(r.Id, &r);
    QSqlQuery& q = AConnection->Exec(AAttributesSQL, {AId});
    PropertyRow* row = nullptr;
    int pid = -1;
    while (q.next()) {
        const int id = IntOf(q.value(0), -1);
        // Rows of one property follow each other, so one lookup serves them all. An attribute
        // whose property was not read above finds no row and is left out.
        if (!row || id != pid) {
            pid = id;
            row = byId.value(id);
        }
        if (row)
            row->Attributes << q.value(1).toString() + QLatin1Char('=') + q.value(2).toString();
    }
    q.finish();
    return byItem;
}

// Gives the object its stored properties; a row of unknown class is left
// out.
void ApplyPropertyRows(TqvTreeObject* AObject, const QList<PropertyRow>& ARows)
{
    TqvPropertyList* props = AObject->OwnProperties();
    for (const PropertyRow& r : ARows) {
        // A property the object already has is filled in place and keeps its own class; the class
        // stored in the row matters only for one that must be created.
        TqvProperty* p = PropertyNoLoad(props, r.Name);
        if (!p) {
            TqvClass cls = FindQvPropertyClass(r.Class);
            // The plain base class is refused like an unknown one: only a real kind of property
            // can be made from a row.
            if (!cls || cls == TqvProperty::StaticClass() || !cls->InheritsFrom(TqvProperty::StaticClass()))
                continue;
            p = TqvProperty::CreateOf(cls);
            if (!p)
                continue;
            p->SetName(r.Name);
            props->Add(p);
        }
        // The fields are set in the loading state, as they come from the database. The data goes
        // in after the formula, and the DBID ties the property to its row so that a later save
        // updates it.
        p->BeginLoading();
        if (!r.GUID.isEmpty())
            p->SetGUID(r.GUID);
        p->SetAttributes(r.Attributes);
        p->SetFormula(r.Formula);
        SetDBID(p->StorageTags(), r.Id);
        if (!r.Data.isEmpty()) {
            QByteArray data = r.Data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            p->SetData(&buffer);
        }
        p->EndLoading();
        // Three properties are also kept as members of the object, so their values are carried
        // over. An empty GUID is not taken, which keeps the object's present one; an OrderIndex
        // that is no number counts as 0.
        if (r.Name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            AObject->SetName(r.Formula);
        else if (r.Name.compare(QLatin1String("GUID"), Qt::CaseInsensitive) == 0 && !r.Formula.isEmpty())
            AObject->ForceGUID(r.Formula);
        else if (r.Name.compare(QLatin1String("OrderIndex"), Qt::CaseInsensitive) == 0)
            AObject->SetOrderIndex(StrToFloatDef(r.Formula, 0));
    }
    // Invalidated once at the end, when the whole set is in place, so that results are computed
    // from the stored formulas and not from a half-filled object.
    props->InvalidateAll();
}

// The column order is a contract with ReadPropertyRows, which reads by position: 0 is ItemID, 1
// PropertyID, up to 6 for Data. The callers put "SELECT " before it and a WHERE or JOIN after it.
const QString cPropertyColumns =
    QStringLiteral("p.ItemID, p.PropertyID, p.Name, p.Class, p.GUID, p.Formula, p.Data FROM Properties p");
// Here too the positions count: ReadPropertyRows takes 0 as PropertyID, 1 as the name and 2 as the
// value. The join to Properties lets the callers select by the item, which an attribute row does
// not name.
const QString cAttributeColumns = QStringLiteral(
    "a.PropertyID, a.Attribute, a.Value FROM PropertyAttributes a JOIN Properties p ON p.PropertyID = a.PropertyID");
}

void TqvADOStorage::DoLoadObject(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    int id = 0;
    // The storage passes as well, with id 0, and gets the properties stored under ItemID 0. An
    // object without a tag was never stored here and is left unchanged.
    if (!GetDBID(AObject->StorageTags(), id)) {
        DebugMessage(QStringLiteral("DBID should be assigned"));
        return;
    }
    TqvDBConnection* c = Connection();
    if (!c)
        return;
    // Every property with its attributes in one statement.
    const QHash<int, QList<PropertyRow>> rows = ReadPropertyRows(
        c, QStringLiteral("SELECT ") + cPropertyColumns + QStringLiteral(" WHERE p.ItemID = ? ORDER BY p.PropertyID"),
        QStringLiteral("SELECT ") + cAttributeColumns +
            QStringLiteral(" WHERE p.ItemID = ? ORDER BY a.PropertyID, a.AttributeID"),
        id);
    ApplyPropertyRows(AObject, rows.value(id));
}

void TqvADOStorage::DoLoadObjectChildrenList(TqvTreeObject* AObject) { LoadChildRows(AObject, false); }

// Loads the children with their properties in three statements however many there are: one for the
// child rows, one for the properties, one for the attributes. Database errors are raised, unlike
// in the light load.
void TqvADOStorage::DoLoadObjectChildren(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    int id = 0;
    if (!GetDBID(AObject->StorageTags(), id)) {
        DebugMessage(QStringLiteral("Object has no DBID in TqvADOStorage.DoLoadObjectChildren"));
        return;
    }
    LoadChildRows(AObject, true);
    TqvTreeObjectList* items = AObject->Items();
    if (TqvObjectList::Count(items) == 0)
        return;
    // The children's properties in one statement; each child not loaded yet
    // takes its rows as its load.
    TqvDBConnection* c = Connection();
    if (!c)
        return;
    const QHash<int, QList<PropertyRow>> rows = ReadPropertyRows(
        c,
        QStringLiteral("SELECT ") + cPropertyColumns +
            QStringLiteral(" JOIN Items i ON i.ItemID = p.ItemID WHERE i.ParentID = ? ORDER BY p.ItemID, p.PropertyID"),
        QStringLiteral("SELECT ") + cAttributeColumns +
            QStringLiteral(" JOIN Items i ON i.ItemID = p.ItemID WHERE i.ParentID = ? ORDER BY a.PropertyID, "
                           "a.AttributeID"),
        id);
    for (int i = 0; i < TqvObjectList::Count(items); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        int childId = 0;
        // In a tree load the list is loading, and with it every child: a
        // child's own load in progress shows only outside one.
        if (child->Loaded() || (child->Loading() && !items->Loading()) || child->LoadLocked() ||
            !GetDBID(child->StorageTags(), childId))
            continue;
        // The handler is called before the properties are applied, and it was already called for
        // this child by LoadChildRows when the row was read.
        if (FOnLoadObject)
            FOnLoadObject(child);
        // EndLoading runs on both ways out, but the child is marked as loaded only after success,
        // so after an error it can still be loaded. A child without stored properties gets an
        // empty list and counts as loaded too.
        child->BeginLoading();
        try {
            ApplyPropertyRows(child, rows.value(childId));
        } catch (...) {
            child->EndLoading();
            throw;
        }
        child->EndLoading();
        child->SetLoaded(true);
    }
    // Those not read here (another storage's) load themselves.
    for (int i = 0; i < TqvObjectList::Count(items); ++i)
        items->GetItem(i)->Load();
}

// Makes or refreshes the child objects from their Items rows. The light form (AFull false) fills
// Type, Color, Qty, OrderIndex and Icon from the row and swallows errors; the full form leaves
// these to the property rows that DoLoadObjectChildren reads next, and raises.
void TqvADOStorage::LoadChildRows(TqvTreeObject* AObject, bool AFull)
{
    if (!AObject)
        return;
    int id = 0;
    if (!GetDBID(AObject->StorageTags(), id)) {
        DebugMessage(QStringLiteral("DBID should be assigned"));
        return;
    }
    TqvDBConnection* c = nullptr;
    try {
        c = Connection();
    } catch (const std::exception& e) {
        if (AFull)
            throw;
        // The light load shows why no child is read.
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    if (!c)
        return;
    TqvTreeObjectList* items = AObject->Items();
    ItemsLoading loading(items);
    // "SELECT *" brings the optional columns where the table has them, without naming any that may
    // be absent. The inner count tells for each child whether it has children itself, which saves
    // one query per child.
    const QString sql = QStringLiteral("SELECT *, (SELECT COUNT(*) FROM Items II WHERE II.ParentID = Items.ItemID) "
                                       "AS ChildCount FROM Items WHERE ParentID = ? ORDER BY ItemID");
    struct Row
    {
        int Id = -1;
        QString GUID, Name, Class, Type;
        QVariant Color, Qty, OrderIndex, Icon;
        int ChildCount = 0;
    };
    // The rows are copied before any object is made, so the query is finished before object code
    // and the FOnLoadObject handler run, which may use the connection themselves.
    QList<Row> rows;
    try {
        QSqlQuery& q = c->Exec(sql, {id});
        const ItemColumns col(q.record());
        // The flags are taken from the columns actually read, so the next save names the optional
        // columns as the table has them now.
        HasColorColumn = col.Color >= 0;
        HasQtyColumn = col.Qty >= 0;
        HasOrderIndexColumn = col.OrderIndex >= 0;
        HasIconColumn = col.Icon >= 0;
        auto value = [&](int AIndex) { return AIndex >= 0 ? q.value(AIndex) : QVariant(); };
        while (q.next()) {
            Row r;
            r.Id = IntOf(value(col.ItemID), -1);
            r.GUID = value(col.GUID).toString();
            r.Name = value(col.Name).toString();
            r.Class = value(col.Class).toString();
            r.Type = value(col.Type).toString();
            r.Color = value(col.Color);
            r.Qty = value(col.Qty);
            r.OrderIndex = value(col.OrderIndex);
            r.Icon = value(col.Icon);
            r.ChildCount = IntOf(value(col.ChildCount));
            rows.append(r);
        }
        q.finish();
    } catch (const std::exception&) {
        if (AFull)
            throw;
        // Logged by the query; the light load reads no child.
        return;
    }
    for (const Row& r : rows) {
        // A row of unknown class is passed over here, but it stays in the database.
        TqvClass cls = FindQvClass(r.Class, true);
        if (!cls || !cls->InheritsFrom(TqvTreeObject::StaticClass()))
            continue;
        // A child already in the list is recognised by its GUID and refreshed, so a second load
        // makes no duplicates. A row without a GUID matches nothing and gives a new object.
        TqvTreeObject* child = r.GUID.isEmpty() ? nullptr : AsTreeObject(items->TqvObjectList::ByGUID(r.GUID));
        bool created = false;
        if (!child) {
            child = TqvTreeObject::CreateStored(cls, nullptr, r.GUID, QString(), QString());
            if (!child)
                continue;
            created = true;
        }
        // The load lock keeps a full load from starting while the first values go in, before the
        // object is complete; it is taken off only after EndLoading.
        child->LockLoad(true);
        child->BeginLoading();
        SetDBID(child->StorageTags(), r.Id);
        if (!r.GUID.isEmpty())
            child->ForceGUID(r.GUID);
        child->SetName(r.Name);
        child->SetHasChildren(r.ChildCount > 0);
        if (!AFull) {
            // Type is written even when the row holds none, if the child already has the property:
            // a type cleared in the database is then cleared in the object too, while a child
            // without one gets no empty property.
            if (!r.Type.isEmpty() || PropertyNoLoad(child->OwnProperties(), QStringLiteral("Type")))
                SetPropertyFromColumn(child, QStringLiteral("Type"), TqvTypeProperty::StaticClass(), r.Type);
            if (!r.Color.isNull())
                SetPropertyFromColumn(child, QStringLiteral("Color"), TqvColorProperty::StaticClass(),
                                      r.Color.toString());
            if (!r.Qty.isNull())
                SetPropertyFromColumn(child, QStringLiteral("Qty"), TqvNumberProperty::StaticClass(),
                                      r.Qty.toString());
            // The value goes to two places: the property, and the object's own order number, where
            // text that is no number counts as 0.
            if (!r.OrderIndex.isNull()) {
                SetPropertyFromColumn(child, QStringLiteral("OrderIndex"), TqvNumberProperty::StaticClass(),
                                      r.OrderIndex.toString());
                child->SetOrderIndex(StrToFloatDef(r.OrderIndex.toString(), 0));
            }
            if (!r.Icon.isNull())
                SetPropertyFromColumn(child, QStringLiteral("Icon"), TqvImageProperty::StaticClass(),
                                      r.Icon.toString());
        }
        child->EndLoading();
        child->LockLoad(false);
        // A child found by its GUID already stands in this list; only a new one is added, and only
        // now, with its name, id and child flag set.
        if (child->ParentList() != items)
            items->Add(child);
        (void)created;
        if (FOnLoadObject)
            FOnLoadObject(child);
    }
}

void TqvADOStorage::DoLoadObjectTree(TqvTreeObject* AObject)
{
    if (!AObject || !AObject->AllowSubItems())
        return;
    // The object's own properties come first, then its children in bulk, then LoadChildTrees for
    // the levels below. An object that may not have sub-items is left out altogether.
    LoadObject(AObject);
    // The children load that read this object counted its children: one
    // without any asks no more.
    const Value known = AObject->HasChildrenCache();
    if (AObject == this || known.IsEmpty() || VarToBoolDef(known, true))
        DoLoadObjectChildren(AObject);
    // Set also when no child was read, so that the child list is not asked for again.
    AObject->SetChildListLoaded(true);
    LoadChildTrees(AObject);
}

void TqvADOStorage::DoSaveObjectTree(TqvTreeObject* AObject)
{
    if (AObject)
        SaveObjectAndChildTrees(AObject);
}

int TqvADOStorage::DoObjectChildCount(TqvTreeObject* AObject)
{
    int id = 0;
    if (!AObject || !GetDBID(AObject->StorageTags(), id))
        return 0;
    // An error counts as "no children" and goes to the action log, so that merely asking for a
    // count does not interrupt the caller.
    try {
        TqvDBConnection* c = Connection();
        if (!c)
            return 0;
        QSqlQuery& q = c->Exec(QStringLiteral("SELECT count(*) AS cnt FROM Items WHERE ParentID = ?"), {id});
        const int n = q.next() ? IntOf(q.value(0)) : 0;
        q.finish();
        return n;
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("***") + ExceptionText(e));
        return 0;
    }
}

void TqvADOStorage::DeleteRowsOf(int AItemId)
{
    // The storage itself (0) has no row; its own properties stay.
    if (AItemId <= 0)
        return;
    TqvDBConnection* c = Connection();
    if (!c)
        return;
    // The print must go with the row: if the object is saved again after an undone removal, a
    // matching print would skip the Items row, and UpdateRow would not get to bring it back.
    FItemRowPrints.remove(AItemId);
    c->InTransaction([&] {
        c->Exec(QStringLiteral("DELETE FROM Items WHERE ItemID = ?"), {AItemId});
        // The attributes go before the properties, because the inner SELECT finds them through the
        // property rows. Rows of other items that name this one as their parent are not touched
        // here.
        c->Exec(QStringLiteral("DELETE FROM PropertyAttributes WHERE PropertyID IN (SELECT PropertyID FROM "
                               "Properties WHERE ItemID = ?)"),
                {AItemId});
        c->Exec(QStringLiteral("DELETE FROM Properties WHERE ItemID = ?"), {AItemId});
    });
}

void TqvADOStorage::DoDeleteObject(TqvTreeObject* AObject)
{
    int id = 0;
    if (!AObject || !GetDBID(AObject->StorageTags(), id)) {
        DebugMessage(QStringLiteral("DBID should be assigned"));
        return;
    }
    DeleteRowsOf(id);
}

void TqvADOStorage::DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags)
{
    // Works from the tags alone. The id is captured by value, so a queued deletion does not depend
    // on the object or its tag list still existing.
    int id = 0;
    if (!GetDBID(AStorageTags, id)) {
        DebugMessage(QStringLiteral("DBID should be assigned"));
        return;
    }
    if (FStaging && DeferredWrite(AGUIDPath, QString(), [this, id] { DeleteRowsOf(id); }))
        return;
    DeleteRowsOf(id);
}

void TqvADOStorage::DoObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath,
                                  TqvTagList* AStorageTags)
{
    (void)AOriginalGUIDPath;
    // Looked up at its new place, so its Parent is already the new one. The storage itself cannot
    // be moved within its own tables.
    TqvTreeObject* moved = FindObject(ANewGUIDPath);
    if (!moved || moved == this)
        return;
    TqvTreeObject* parent = moved->Parent();
    int id = 0;
    int parentId = 0;
    if (!GetDBID(AStorageTags, id) || id <= 0 || !parent || !GetDBID(parent->StorageTags(), parentId)) {
        // No row to carry, or none for the new parent yet: written where it
        // now stands.
        moved->SaveTree();
        return;
    }
    TqvDBConnection* c = Connection();
    if (!c)
        return;
    // The children's rows name the moved row as their parent, so they
    // follow it.
    QString sql = QStringLiteral("UPDATE Items SET ParentID = ?, ParentGUID = ?");
    QVariantList values{parentId, Text(parent->GetGUID())};
    // The order is written along with the parent, since the place among the new siblings may
    // differ; a table without the column is updated without it.
    if (HasOrderIndexColumn) {
        sql += QStringLiteral(", OrderIndex = ?");
        values << ColumnValue(moved, QStringLiteral("OrderIndex"));
    }
    sql += QStringLiteral(" WHERE ItemID = ?");
    values << id;
    // The update changes the row behind the recorded print. Without this, moving the object back
    // and saving it could match the old print and leave the wrong parent in the database.
    FItemRowPrints.remove(id);
    // Statement and values are captured as they are now, so a queued move writes the parent known
    // at this moment. The connection is asked for again when its turn comes.
    if (FStaging && DeferredWrite(ANewGUIDPath, QString(), [this, sql, values] {
            if (TqvDBConnection* d = Connection())
                d->InTransaction([&] { d->Exec(sql, values); });
        }))
        return;
    c->InTransaction([&] { c->Exec(sql, values); });
}

bool TqvADOStorage::DoRestoreObject(TqvTreeObject* AObject, const QString& AGUIDPath, TqvTagList* AStorageTags)
{
    (void)AGUIDPath;
    // False when there is no row id to go by; the storage's id 0 is refused too.
    int id = 0;
    if (!AObject || !GetDBID(AStorageTags, id) || id <= 0)
        return false;
    // Its children are read from the rows again.
    AObject->SetChildListLoaded(false);
    AObject->SetHasChildren(DoObjectChildCount(AObject) > 0);
    return true;
}

void TqvADOStorage::DoDeleteProperty(const QString& APropertyPath, TqvTagList* AStorageTags)
{
    int id = 0;
    if (!GetDBID(AStorageTags, id)) {
        DebugMessage(QStringLiteral("DBID not set??"));
        return;
    }
    auto remove = [this, id] {
        TqvDBConnection* c = Connection();
        if (!c)
            return;
        // The print is dropped with the attribute rows it describes, so that a property written
        // again under this id is compared with the real rows.
        FAttributePrints.remove(id);
        c->InTransaction([&] {
            c->Exec(QStringLiteral("DELETE FROM PropertyAttributes WHERE PropertyID = ?"), {id});
            c->Exec(QStringLiteral("DELETE FROM Properties WHERE PropertyID = ?"), {id});
        });
    };
    // Only the property's path is known here, so it goes in the second place and is compared with
    // the staged object's path of names, not of GUIDs.
    if (FStaging && DeferredWrite(QString(), APropertyPath, remove))
        return;
    remove();
}

void TqvADOStorage::DoLoadLargeImage(TqvLargeImageProperty* AProperty)
{
    int id = 0;
    if (!AProperty || !GetDBID(AProperty->StorageTags(), id)) {
        DebugMessage(QStringLiteral("DBID should not be -1"));
        return;
    }
    TqvDBConnection* c = Connection();
    if (!c)
        return;
    QSqlQuery& q = c->Exec(QStringLiteral("SELECT Data FROM Properties WHERE PropertyID = ?"), {id});
    QByteArray data = q.next() ? q.value(0).toByteArray() : QByteArray();
    q.finish();
    // No row or no bytes leaves the image property as it is.
    if (data.isEmpty())
        return;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    AProperty->LoadImageFromStream(&buffer, QString());
}

void TqvADOStorage::DoSaveLargeImage(TqvLargeImageProperty* AProperty)
{
    if (!AProperty)
        return;
    std::shared_ptr<TqvGraphic> image = AProperty->Image();
    if (!image)
        return;
    int id = 0;
    // The bytes are stored by an UPDATE, so the row must exist first. Saving the owner inserts it
    // and sets the tag; if there is still no id after that, nothing can be written.
    if (!GetDBID(AProperty->StorageTags(), id) && AProperty->Owner())
        AProperty->Owner()->Save();
    if (!GetDBID(AProperty->StorageTags(), id)) {
        DebugMessage(QStringLiteral("DBID should be assigned"));
        return;
    }
    TqvDBConnection* c = Connection();
    if (!c)
        return;
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image->SaveToStream(buffer);
    }
    // A queued write calls this method again with the image the property holds by then. It does
    // not queue itself a second time, because EndStaging clears FStaging before it runs the queue.
    if (FStaging && AProperty->Owner() &&
        DeferredWrite(AProperty->Owner()->FullGUIDPath(), QString(),
                      [this, property = TqvGuardedRef<TqvLargeImageProperty>(AProperty)] {
                          if (TqvLargeImageProperty* p = property.Get())
                              DoSaveLargeImage(p);
                      }))
        return;
    c->InTransaction([&] { c->Exec(QStringLiteral("UPDATE Properties SET Data = ? WHERE PropertyID = ?"), {data, id}); });
}

// ---- Staged objects ------------------------------------------------------------------------------

bool TqvADOStorage::DeferredWrite(const QString& AGUIDPath, const QString& APropertyPath, std::function<void()> AWrite)
{
    TqvTreeObject* staged = FStagedObject.Get();
    if (!FStaging || !staged)
        return false;
    // The added backslash keeps siblings apart: for the staged path A\B, the paths a\b and A\B\C
    // lie below it, while A\BC does not.
    auto below = [](const QString& APath, const QString& AOwn) {
        return APath.compare(AOwn, Qt::CaseInsensitive) == 0 ||
               APath.startsWith(AOwn + QLatin1Char('\\'), Qt::CaseInsensitive);
    };
    // A GUID path, where given, is compared with the staged object's GUID path; otherwise the
    // property path is compared with its path of names. The two kinds must not be mixed.
    if (!AGUIDPath.isEmpty() ? below(AGUIDPath, staged->FullGUIDPath()) : below(APropertyPath, staged->FullPath()))
        return false;
    FDeferredWrites.append(std::move(AWrite));
    return true;
}

void TqvADOStorage::DoBeginStagedObject(TqvTreeObject* AObject)
{
    // One staged object at a time: what is staged inside it shares its
    // transaction.
    if (FStaging || !AObject || AObject == this || !AObject->HasAsParent(this))
        return;
    TqvDBConnection* c = Connection();
    // A transaction that is already open belongs to another caller; staging inside it would let
    // EndStaging commit or roll back work that is not its own.
    if (!c || c->InTransaction())
        return;
    c->Begin();
    FStaging = true;
    FStagedObject = AObject;
}

// Ends the staging transaction and then runs the queue. If the commit fails, the staged rows are
// rolled back, the waiting writes still run, and the error is raised at the very end.
void TqvADOStorage::EndStaging(bool ACommit)
{
    // Cleared before anything else: DeferredWrite then refuses, so the queued writes below really
    // write instead of joining the queue again.
    FStaging = false;
    FStagedObject.Clear();
    QString failure;
    // Uses the connection at hand rather than Connection(), which might open a new one that has no
    // transaction to end.
    if (TqvDBConnection* c = FConnection.get(); c && c->InTransaction()) {
        if (ACommit) {
            try {
                c->Commit();
            } catch (const std::exception& e) {
                failure = ExceptionText(e);
                c->Rollback();
            }
        } else
            c->Rollback();
    }
    if (!ACommit || !failure.isEmpty()) {
        // The rows these describe are gone with the transaction.
        FItemRowPrints.clear();
        FAttributePrints.clear();
    }
    // The queue is emptied before it runs. Each write has its own try, so one that fails is logged
    // and the others still get their turn.
    const QList<std::function<void()>> waiting = std::exchange(FDeferredWrites, {});
    for (const auto& write : waiting) {
        try {
            write();
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("***") + ExceptionText(e));
        }
    }
    if (!failure.isEmpty())
        throw EqvDatabaseError(failure);
}

void TqvADOStorage::DoCommitStagedObject(TqvTreeObject* AObject)
{
    // A call for another object, such as one nested in the staged one, is ignored; only the object
    // that began the staging may end it.
    if (FStaging && FStagedObject.Get() == AObject)
        EndStaging(true);
}

void TqvADOStorage::DoAbortStagedObject(TqvTreeObject* AObject)
{
    if (FStaging && FStagedObject.Get() == AObject)
        EndStaging(false);
}

void TqvADOStorage::OnNewWizardFinish(bool& AStop)
{
    // The probe is a connection of its own, closed at the end of the try block, before
    // MakeCompatibleDatabase opens the storage's. With the three tables present there is nothing
    // to do; a failure to connect stops the wizard.
    try {
        TqvDBConnection probe(FConnectionString);
        if (probe.HasTables({QStringLiteral("Items"), QStringLiteral("Properties"),
                             QStringLiteral("PropertyAttributes")}))
            return;
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        AStop = true;
        return;
    }
    // Tables are made only with the user's consent. Any other answer stops the wizard, because
    // without them the storage could neither load nor save.
    if (DialogService()->MessageDlg(QStringLiteral("Quarvelle Tables not found in database.\r\nWould like Quarvelle "
                                                   "to attempt to create them?"),
                                    mtConfirmation, mbYes | mbNo) != mrYes) {
        AStop = true;
        return;
    }
    try {
        MakeCompatibleDatabase();
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        AStop = true;
    }
}

// ---- TqvMSAccessStorage --------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvMSAccessStorage, TqvADOStorage)

void TqvMSAccessStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("MSAccessStorage") << QStringLiteral("TqvMSAccessStorage");
}

void TqvMSAccessStorage::OnNew()
{
    // Calls the root class directly and so passes over TqvADOStorage::OnNew, which would first set
    // the type "ADO Storage"; the input asked for here is a file name instead of a connection
    // text.
    TqvTreeObject::OnNew();
    SetTypeUnlessSet(QStringLiteral("MS Access Storage"));
    AddDefinitionInput(QStringLiteral("FileName"), TqvFileNameProperty::StaticClass());
}

QString TqvMSAccessStorage::ConnectionString() const
{
    if (FFileName.isEmpty())
        return QString();
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + FFileName +
           QStringLiteral(";Persist Security Info=False;");
}

void TqvMSAccessStorage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvADOStorage::DoUpdateRapidFireVariables(AProperty);
    if (!AProperty || !AProperty->NameFlatIs(QStringLiteral("FILENAME")))
        return;
    if (!AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
    QString file = AProperty->ResultAsString().trimmed();
    // " C:\db\a.mdb " becomes "C:/db/a.mdb", so two spellings that differ only in slashes or outer
    // blanks do not count as a change below.
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Asked and made once per file name, however often the result passes.
    const bool changed = file != FFileName;
    FFileName = file;
    const QString text = ConnectionString();
    // Set directly, since the property update below is skipped when its formula already holds this
    // text; Connection works from the field either way.
    FConnectionString = text;
    TqvProperty* cs = PropertyNoLoad(Properties(), QStringLiteral("Connection String"));
    if (!cs || cs->GetFormula() != text)
        Properties()->SetValue(QStringLiteral("Connection String"), Value(text),
                               TqvConnectionStringProperty::StaticClass(), QStringLiteral("Item"), false);
    FHasChildren = Value();
    // The database is made only for a new, non-empty name whose file does not exist; an existing
    // file is left alone. FFileName was set above, so the same name passing again does not repeat
    // the attempt or its error message.
    if (!changed || FFileName.isEmpty() || QFileInfo::exists(FFileName))
        return;
    try {
        MakeCompatibleDatabase();
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
    }
}

void TqvMSAccessStorage::MakeCompatibleDatabase()
{
    // A new "Access database" is a SQLite file: the base's statements for
    // its driver.
    TqvADOStorage::MakeCompatibleDatabase();
}

// Called by Connection before it opens the file. False leaves the storage without a connection, as
// when no file name is set or the user declines the new folder; a file that cannot be created
// raises.
bool TqvMSAccessStorage::PrepareDatabase()
{
    if (FFileName.isEmpty())
        return false;
    const QFileInfo info(FFileName);
    const QString folder = info.absolutePath();
    // The folder must be there before the file can be created in it. mkpath also makes the parent
    // folders that do not exist yet.
    if (!QFileInfo(folder).isDir()) {
        if (DialogService()->MessageDlg(QStringLiteral("This folder does not exist, do you wish to create it?"),
                                        mtConfirmation, mbYes | mbNo) != mrYes)
            return false;
        if (!QDir().mkpath(folder)) {
            DialogService()->MessageDlg(QStringLiteral("Could not create directory"), mtError, mbOK);
            return false;
        }
    }
    if (!info.exists() && !CreateAccessDatabase(FFileName))
        throw EqvDatabaseError(QStringLiteral("Unable to create the database file ") + FFileName + QLatin1Char('.'));
    return true;
}

void RegisterADOStorageClasses()
{
    for (TqvClass c : {TqvADOStorage::StaticClass(), TqvMSAccessStorage::StaticClass()})
        RegisterQvClassOnce(c);
}
