/*
 * Turns the storage's own properties into its settings and answers the storage calls from memory.
 * DoUpdateRapidFireVariables caches the file name and first row as properties change, and the
 * child count is computed from that cached row. Deleting an item's property looks up its column
 * among the storage's properties and sets FileNeedsSaved.
 */
#include "storage/qvExcelStorage.h"

#include "model/qvClassRegistryOnce.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"

void RegisterExcelStorageClass()
{
    RegisterQvClassOnce(TqvExcelStorage::StaticClass());
}

QV_IMPLEMENT_CLASS(TqvExcelStorage, TqvStorage)

void TqvExcelStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("ExcelStorage") << QStringLiteral("TqvExcelStorage");
}

void TqvExcelStorage::OnNew()
{
    TqvTreeObject::OnNew();
    TqvProperty* type = TqvPropertyList::ByNameFlat(OwnProperties(), QStringLiteral("TYPE"));
    // A Type that already has text is kept.
    if (!type || type->ResultAsString().isEmpty())
        Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Excel Storage")),
                               TqvTypeProperty::StaticClass(), QStringLiteral("Item"));
    AddDefinitionInput(QStringLiteral("FileName"), TqvFileNameProperty::StaticClass());
}

void TqvExcelStorage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvStorage::DoUpdateRapidFireVariables(AProperty);
    if (!AProperty)
        return;
    if (AProperty->NameFlatIs(QStringLiteral("FILENAME"))) {
        const QString name = AProperty->ResultAsString();
        if (name != FFileName)
            FFileName = name;
    } else if (AProperty->NameFlatIs(QStringLiteral("FIRSTROW"))) {
        bool ok = false;
        const int row = AProperty->ResultAsString().trimmed().toInt(&ok);
        // Text that is not a whole number falls back to 1; zero and negative numbers are kept as
        // given.
        FFirstRow = ok ? row : 1;
    }
    // Every property of a spreadsheet storage describes the storage.
    if (!AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
}

int TqvExcelStorage::DoObjectChildCount(TqvTreeObject* AObject)
{
    // The default first row 1 gives 2; a first row of -3 gives 0.
    return AObject == this ? qMax(0, FFirstRow + 1) : 0;
}

void TqvExcelStorage::DoLoadObjectChildrenList(TqvTreeObject* AObject)
{
    if (AObject)
        AObject->LoadChildren();
}

void TqvExcelStorage::DoLoadObjectTree(TqvTreeObject* AObject) { DoLoadObjectChildren(AObject); }

void TqvExcelStorage::DoDeleteProperty(const QString& APropertyPath, TqvTagList* AStorageTags)
{
    const int cut = APropertyPath.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        return;
    // An absolute path, resolved from the root.
    TqvTreeObject* object = FindObject(APropertyPath.left(cut));
    // The early returns all come before BeginFileNeeded, so the count it raises is lowered again
    // by EndFileNeeded.
    if (!object || object->Parent() != this || Items()->IndexOf(object) < 0)
        return;
    BeginFileNeeded();
    const QString name = APropertyPath.mid(cut + 1);
    QString column = name;
    TqvPropertyList* props = OwnProperties();
    // The first property whose result is the deleted name wins. If "column3" has the result
    // "Price", deleting "Price" sets column to "column3" and FLastDeletedColumn to 3. Without a
    // match the name itself is tried, so "column4" gives 4.
    for (int i = 0; i < props->Count(); ++i)
        if (props->GetProperty(i)->ResultAsString().compare(name, Qt::CaseInsensitive) == 0) {
            column = props->GetProperty(i)->GetName();
            break;
        }
    // Reset first, so a name without a column number reports 0, not the previous deletion's
    // column.
    FLastDeletedColumn = 0;
    if (column.startsWith(QLatin1String("column"), Qt::CaseInsensitive))
        FLastDeletedColumn = column.mid(6).trimmed().toInt();
    FileNeedsSaved = true;
    EndFileNeeded();
}
