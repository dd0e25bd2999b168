#pragma once
// The frame of the spreadsheet storage: a file name, a first row and whether
// the file would need saving. It reads and writes no file; its items are
// the objects made in memory below it. Storage properties named "column"
// and a number name, as their result, the item property kept in that
// column.
#include "storage/qvStorage.h"

class TqvExcelStorage : public TqvStorage
{
    QV_CLASS(TqvExcelStorage)
public:
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;

    // The storage itself: FirstRow + 1 (never below 0); any other object 0.
    int DoObjectChildCount(TqvTreeObject* AObject) override;
    void DoLoadObjectChildrenList(TqvTreeObject* AObject) override;
    void DoLoadObjectTree(TqvTreeObject* AObject) override;
    // For a direct child: finds the column of the property and marks the
    // file as needing a save (no cell is cleared). Anything else is left.
    void DoDeleteProperty(const QString& APropertyPath, TqvTagList* AStorageTags) override;
    bool UserSelectable() override { return false; }
    // Nothing is stored, so a move has nothing to carry.
    bool ProvidesObjectMoved() const override { return true; }

    void BeginFileNeeded() { ++FFileNeededCount; }
    void EndFileNeeded() { --FFileNeededCount; }

    const QString& FileName() const { return FFileName; }
    int FirstRow() const { return FFirstRow; }
    int FileNeededCount() const { return FFileNeededCount; }
    // The column a deleted property was found in by the last
    // DoDeleteProperty (0: none).
    int LastDeletedColumn() const { return FLastDeletedColumn; }
    bool FileNeedsSaved = false;

private:
    QString FFileName;
    int FFileNeededCount = 0;
    int FFirstRow = 1;
    int FLastDeletedColumn = 0;
};

// Registers TqvExcelStorage in the class registry (once).
void RegisterExcelStorageClass();
