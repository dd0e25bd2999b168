// The storages that keep nothing on disk: the memory storage keeps its
// objects as they are, the spreadsheet frame keeps its file name, first row
// and whether its file would need saving.
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvExcelStorage.h"
#include "storage/qvMemoryStorage.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvMemoryExcelStorageTestFile {

namespace {

// Object trees are built in memory under a memory storage or a spreadsheet storage, and the tests
// check what the storage reports about them. Item adds children below either storage, or makes an
// object without a parent. The tests own the trees and delete them from the top. The action log
// goes to a temporary folder during a test and is detached again afterwards.
class MemoryExcelStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetActionLogFolder(Log.path());
    }
    // Runs while Log still exists, so the log no longer points at the folder when that member is
    // destroyed.
    void TearDown() override { SetActionLogFolder(QString()); }
    static TqvTreeObject* Item(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, QString(), AName);
    }
    TempDataDir Log;
};

TEST_F(MemoryExcelStorageTest, AMemoryStorageKeepsItsObjectsAndCountsNoChildren)
{
    auto* store = TqvTreeObject::New<TqvMemoryStorage>(nullptr, false, QString(), QStringLiteral("Mem"));
    TqvTreeObject* wall = Item(store, "Wall");
    wall->Properties()->New(TqvNumberProperty::StaticClass(), "Height", "9");
    Item(wall, "Door");
    // Saving and loading have to leave the tree alone; the checks below find the same Wall object,
    // not a reloaded one.
    store->SaveTree();
    wall->Save();
    store->LoadChildren();
    store->LoadTree();

    // Zero although Wall is in the store and Door is in Wall: the count does not reflect the
    // objects in memory.
    EXPECT_EQ(store->ObjectChildCount(store), 0);
    EXPECT_EQ(store->ObjectChildCount(wall), 0);
    ASSERT_EQ(store->Items()->Count(), 1);
    EXPECT_EQ(store->Items()->GetItem(0), wall);
    EXPECT_EQ(wall->Properties()->GetFormula(QStringLiteral("Height")), QStringLiteral("9"));
    EXPECT_EQ(wall->Items()->Count(), 1);
    EXPECT_EQ(FindQvClass(QStringLiteral("Memory Storage"), true), TqvMemoryStorage::StaticClass());
    delete store;
}

TEST_F(MemoryExcelStorageTest, ASpreadsheetStorageTakesItsTypeFileNameAndFirstRow)
{
    auto* sheet = TqvTreeObject::New<TqvExcelStorage>(nullptr, false, QString(), QStringLiteral("Sheet"));
    EXPECT_EQ(sheet->Properties()->GetFormula(QStringLiteral("Type")), QStringLiteral("Excel Storage"));
    TqvProperty* file = sheet->Properties()->ByName(QStringLiteral("FileName"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsInput());
    EXPECT_TRUE(file->StorageDefinition());
    file->SetFormula(QStringLiteral("/tmp/walls.xlsx"));
    EXPECT_EQ(sheet->FileName(), QStringLiteral("/tmp/walls.xlsx"));
    // Without a FirstRow property the first row is 1.
    EXPECT_EQ(sheet->FirstRow(), 1);

    const struct
    {
        const char* Formula;
        int Row;
        // The expected count is the row plus one, but not below zero: 3 gives 4, 0 gives 1, and -5
        // would give -4 and so gives 0. Text that is no number counts as row 1.
        int Children;
    } cases[] = {{"3", 3, 4}, {"abc", 1, 2}, {"", 1, 2}, {"-5", -5, 0}, {"0", 0, 1}};
    TqvProperty* row = sheet->Properties()->New(TqvTextProperty::StaticClass(), "FirstRow", "1");
    EXPECT_TRUE(row->StorageDefinition()) << "every property of the storage describes it";
    for (const auto& c : cases) {
        row->SetFormula(QString::fromLatin1(c.Formula));
        EXPECT_EQ(sheet->FirstRow(), c.Row) << c.Formula;
        EXPECT_EQ(sheet->ObjectChildCount(sheet), c.Children) << c.Formula;
    }
    TqvTreeObject* wall = Item(sheet, "Wall");
    EXPECT_EQ(sheet->ObjectChildCount(wall), 0);
    delete sheet;
}

TEST_F(MemoryExcelStorageTest, DeletingAPropertyMarksTheFileForDirectChildrenOnly)
{
    // Under a root of empty name, as in the program: full paths start with "\".
    TqvTreeObject* top = Item(nullptr, QString());
    auto* sheet = TqvTreeObject::New<TqvExcelStorage>(top, false, QString(), QStringLiteral("Sheet"));
    // Ties column 2 of the sheet to the property name Height.
    sheet->Properties()->New(TqvTextProperty::StaticClass(), "column2", "Height");
    TqvTreeObject* wall = Item(sheet, "Wall");
    TqvTreeObject* door = Item(wall, "Door");
    TqvTreeObject* outside = Item(nullptr, "Loose");

    // Door is a grandchild of the sheet and outside is in another tree, so neither may mark the
    // file. They have to come before Wall, because the mark and the column stay on the sheet once
    // set.
    for (TqvTreeObject* o : {door, outside}) {
        sheet->DeleteProperty(o->FullPath() + QStringLiteral("\\Height"), nullptr);
        EXPECT_FALSE(sheet->FileNeedsSaved) << qPrintable(o->GetName());
        EXPECT_EQ(sheet->LastDeletedColumn(), 0);
    }
    // Written in lower case on purpose: the name still finds column2, whose value is Height.
    sheet->DeleteProperty(wall->FullPath() + QStringLiteral("\\height"), nullptr);
    EXPECT_TRUE(sheet->FileNeedsSaved);
    EXPECT_EQ(sheet->LastDeletedColumn(), 2);
    EXPECT_EQ(sheet->FileNeededCount(), 0);
    // Not below top, so it needs a delete of its own.
    delete outside;
    delete top;
}

} // namespace

} // namespace qvMemoryExcelStorageTestFile
