/*
 * Supplies rows from databases and lists the tables of a database file. A TqvADOList holds a
 * connection text, a statement and a filter as properties, and MakeDataSet turns their evaluated
 * values into a query dataset for the caller. A TqvMSAccessListStorage builds a connection text
 * from its file name; asked for its children, it opens a short-lived connection, reads the table
 * names and adds one ADO list per new name. Those lists carry the connection text themselves, so
 * they do not use the storage's connection. The file name is cached and evaluated again only after
 * its property changed.
 */
#include "storage/qvADOList.h"

#include "base/qvExceptions.h"
#include "model/qvChangeGroups.h"
#include "model/qvClassRegistryOnce.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTextProperty.h"
#include "storage/qvDBConnection.h"
#include "storage/qvSimpleList.h"

#include <QFileInfo>

namespace {
// Sets a property as if it had been read from storage: the writes stand between BeginLoading and
// EndLoading, and the system lock goes on after the formula is in place. A property of that name
// that already exists is used again.
void SetLoadedFormula(TqvTreeObject* AObject, const QString& AName, TqvClass AKind, const QString& AFormula)
{
    TqvProperty* p = AObject->Properties()->FindOrNew(AName, AKind, QStringLiteral("Item"));
    p->BeginLoading();
    // Parsing goes off before the text goes in, so a table name or path that looks like a formula
    // is kept as plain text.
    p->SetParseFormula(false);
    p->SetFormula(AFormula);
    p->SetSystemLocked(true);
    p->EndLoading();
}

// A table name as an SQL name: in brackets, else (when it holds "]") in
// double quotes.
QString QuotedTable(const QString& ATable)
{
    // A bracketed name ends at its first "]", so a name holding one takes the quoted form. Orders
    // gives [Orders], a]b gives "a]b", and a]"b gives "a]""b" with the inner quote doubled.
    if (!ATable.contains(QLatin1Char(']')))
        return QLatin1Char('[') + ATable + QLatin1Char(']');
    return QLatin1Char('"') + QString(ATable).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// One list per table of the file that the storage does not hold yet.
void AddTableLists(TqvTreeObject* AStorage, const QStringList& ATables, const QString& AConnectionString)
{
    for (const QString& table : ATables) {
        // Loading the children again therefore adds only the tables that have no list yet and
        // leaves the existing lists as they are.
        if (AStorage->Items()->TqvObjectList::ByName(table))
            continue;
        TqvTreeObject* child = TqvTreeObject::CreateStored(TqvADOList::StaticClass(), nullptr, NewGUIDText(),
                                                           QStringLiteral("MDB Table"), table);
        if (!child)
            continue;
        // The child is filled and marked as loaded, child list included, before it joins Items:
        // nothing remains to be read for it. Its properties are invalidated last, once it has its
        // place in the tree.
        child->BeginLoading();
        SetLoadedFormula(child, QStringLiteral("ConnectionString"), TqvConnectionStringProperty::StaticClass(),
                         AConnectionString);
        SetLoadedFormula(child, QStringLiteral("SQL"), TqvTextProperty::StaticClass(),
                         QStringLiteral("Select * from ") + QuotedTable(table));
        child->EndLoading();
        child->SetLoaded(true);
        child->SetChildListLoaded(true);
        AStorage->Items()->Add(child);
        child->Properties()->InvalidateAll();
    }
}
}

// ---- TqvList -------------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvList, TqvTreeObject)

void TqvList::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("List") << QStringLiteral("TqvList");
}

// ---- TqvADOList ----------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvADOList, TqvList)

void TqvADOList::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("ADOList") << QStringLiteral("TqvADOList");
}

void TqvADOList::OnNew()
{
    TqvTreeObject::OnNew();
    Properties()->FindOrNew(QStringLiteral("ConnectionString"), TqvConnectionStringProperty::StaticClass(),
                            QStringLiteral("Item"));
    Properties()->FindOrNew(QStringLiteral("SQL"), TqvTextProperty::StaticClass(), QStringLiteral("Item"));
    Properties()->FindOrNew(QStringLiteral("Filter"), TqvTextProperty::StaticClass(), QStringLiteral("Item"));
}

void TqvADOList::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    if (!AProperty)
        return;
    auto copy = [&](QString& AField) {
        const QString v = AProperty->ResultAsString();
        if (v != AField)
            AField = v;
    };
    if (AProperty->NameFlatIs(QStringLiteral("CONNECTIONSTRING"))) {
        copy(FConnectionString);
    } else if (AProperty->NameFlatIs(QStringLiteral("SQL"))) {
        copy(FSQL);
    } else if (AProperty->NameFlatIs(QStringLiteral("FILTER"))) {
        copy(FFilter);
        AProperty->Invalidate();
    }
}

// Reads the properties themselves, not the mirrored fields, so the dataset gets the values as they
// evaluate now. A filter of blanks counts as none, while "Qty > 5" is passed on and switched on.
TqvDataSet* TqvADOList::MakeDataSet()
{
    auto* ds = new TqvQueryDataSet();
    ds->ConnectionString = Properties()->GetValueStringFlat(QStringLiteral("CONNECTIONSTRING"), QString());
    // The list's own statement, tags already evaluated: it runs as one
    // prepared statement on a read-only connection.
    ds->SQL = Properties()->GetValueStringFlat(QStringLiteral("SQL"), QString());
    const QString filter = Properties()->GetValueStringFlat(QStringLiteral("FILTER"), QString());
    if (!filter.trimmed().isEmpty()) {
        ds->Filter = filter;
        ds->Filtered = true;
    }
    return ds;
}

// ---- TqvMSAccessListStorage ------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvMSAccessListStorage, TqvStorage)

void TqvMSAccessListStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("MSAccessListStorage") << QStringLiteral("TqvMSAccessListStorage");
}

void TqvMSAccessListStorage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvStorage::DoUpdateRapidFireVariables(AProperty);
    if (!AProperty)
        return;
    // A new file name makes two cached facts stale: the normalised name, which GetFileName
    // evaluates on its next call, and the child flag, whose empty value means "not known".
    if (AProperty->NameFlatIs(QStringLiteral("FILENAME"))) {
        FFileNamePending = true;
        FHasChildren = Value();
    }
    if (!AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
}

void TqvMSAccessListStorage::PropertyRemoved(TqvProperty* AProperty)
{
    TqvStorage::PropertyRemoved(AProperty);
    // With the property gone there is nothing to evaluate, so the cache is emptied and counts as
    // current; ConnectionString then gives an empty text and NewConnection null.
    if (AProperty && AProperty->NameFlatIs(QStringLiteral("FILENAME"))) {
        FFileName.clear();
        FFileNamePending = false;
    }
}

void TqvMSAccessListStorage::SetFileName(const QString& AValue)
{
    Properties()->SetValue(QStringLiteral("FileName"), Value(AValue), TqvFileNameProperty::StaticClass(),
                           QStringLiteral("Item"), true);
    FFileNamePending = true;
}

QString TqvMSAccessListStorage::GetFileName()
{
    if (FFileNamePending) {
        // Example: " C:\data\a.mdb " becomes "C:/data/a.mdb". The trimming also makes a name of
        // blanks count as no name.
        FFileName = Properties()->GetValueStringFlat(QStringLiteral("FILENAME"), QString()).trimmed();
        FFileName.replace(QLatin1Char('\\'), QLatin1Char('/'));
        FFileNamePending = false;
    }
    return FFileName;
}

QString TqvMSAccessListStorage::ConnectionString()
{
    const QString file = GetFileName();
    if (file.isEmpty())
        return QString();
    // The ending alone decides: stock.accdb takes ACE, stock.mdb takes Jet, and so does a name
    // with another ending or with the ending in capitals.
    const QString provider = file.endsWith(QLatin1String(".accdb"), Qt::CaseSensitive)
                                 ? QStringLiteral("Microsoft.ACE.OLEDB.12.0")
                                 : QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    return QStringLiteral("Provider=") + provider + QStringLiteral(";Data Source=") + file +
           QStringLiteral(";Persist Security Info=False;");
}

std::unique_ptr<TqvDBConnection> TqvMSAccessListStorage::NewConnection()
{
    const QString file = GetFileName();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return nullptr;
    return std::make_unique<TqvDBConnection>(ConnectionString(), true);
}

// Counts for the storage itself only; an ADO list below it has no children. A file that is absent
// or cannot be opened counts as 0 instead of raising.
int TqvMSAccessListStorage::DoObjectChildCount(TqvTreeObject* AObject)
{
    if (AObject != this)
        return 0;
    try {
        std::unique_ptr<TqvDBConnection> c = NewConnection();
        return c ? int(c->Tables().size()) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void TqvMSAccessListStorage::DoLoadObjectChildrenList(TqvTreeObject* AObject)
{
    if (AObject != this)
        return;
    // Names and text are copied out, so the connection is closed at the end of the try block,
    // before the lists are built.
    QStringList tables;
    QString text;
    try {
        std::unique_ptr<TqvDBConnection> c = NewConnection();
        if (!c)
            return;
        tables = c->Tables();
        text = c->ConnectionString();
    } catch (const std::exception&) {
        // No children when the tables cannot be listed.
        return;
    }
    // The table lists are read from the file, not made by the user: they stay
    // outside the undo history.
    ::BeginNotUndoable();
    // withFinally closes the section even when building a list raises; otherwise later changes by
    // the user would stay out of the undo history too.
    withFinally([&] { AddTableLists(this, tables, text); }, [] { ::EndNotUndoable(); });
}

void RegisterListClasses()
{
    for (TqvClass c : {TqvList::StaticClass(), TqvADOList::StaticClass(), TqvSimpleList::StaticClass(),
                       TqvMSAccessListStorage::StaticClass()})
        RegisterQvClassOnce(c);
}
