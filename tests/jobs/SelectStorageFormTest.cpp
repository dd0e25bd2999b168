// The select storage dialog over a real folder storage as the tree's root:
// which storages it offers, what OK and Cancel give, and the case without
// any storage that holds jobs.
#include "StorageTestFixture.h"
#include "WhenModal.h"
#include "jobs/SelectStorageForm.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvTreeObjects.h"
#include "storage/qvFolderStorage.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the form against a "Storages" folder that starts out empty and is filled by the tests
// through Storage. The expected lists depend on it, so the storages are added before a form is
// made or Execute is called.
class SelectStorageFormTest : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        // Changes to the tree stand between NewChangeGroup and PostChanges, here as in Storage.
        NewChangeGroup(QStringLiteral("Build"));
        Storages = TqvTreeObject::New<TqvFolder>(Store, false, QString(), QStringLiteral("Storages"));
        PostChanges();
    }
    // A storage stand-in under "Storages", with a jobs folder of that name.
    void Storage(const QString& AName, const QString& AJobs)
    {
        NewChangeGroup(QStringLiteral("Build"));
        TqvTreeObject* s = Item(Storages, AName);
        // With an empty AJobs the storage gets no child, which is the case the dialog leaves out.
        if (!AJobs.isEmpty())
            TqvTreeObject::New<TqvFolder>(s, false, QString(), AJobs);
        PostChanges();
    }
    static QStringList Entries(const TSelectStorageForm& AForm)
    {
        QStringList r;
        for (int i = 0; i < AForm.ComboBox1->count(); ++i)
            r << AForm.ComboBox1->itemText(i);
        return r;
    }
    TqvTreeObject* Storages = nullptr;
};

TEST_F(SelectStorageFormTest, OffersTheStoragesWithJobsAndOkGivesTheChosenOne)
{
    Storage("Local", "Jobs");
    Storage("Lists only", "");
    Storage("$ACTemp", "");
    // Lower case here against "Jobs" above: both storages are offered, so the folder name is
    // matched ignoring case.
    Storage("Network", "jobs");
    TSelectStorageForm form;
    EXPECT_EQ(form.windowTitle(), "Select Storage");
    EXPECT_EQ(form.Label1->text(), "Select Storage Location:");
    EXPECT_FALSE(form.ComboBox1->isEditable());
    EXPECT_EQ(Entries(form), QStringList({"Local", "Network"}));
    EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
    EXPECT_TRUE(form.btnOk->isEnabled());
    EXPECT_TRUE(form.btnOk->isDefault());

    // Set up before Execute, because Execute does not return until the dialog has closed.
    whenModal([](QWidget* w) {
        auto* f = dynamic_cast<TSelectStorageForm*>(w);
        ASSERT_NE(f, nullptr);
        f->ComboBox1->setCurrentIndex(1);
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    });
    // Index 1 is "Network"; the preselected index 0 would have given "Local".
    EXPECT_EQ(TSelectStorageForm::Execute(nullptr), "Network");
    whenModal([](QWidget* w) { QTest::mouseClick(static_cast<TSelectStorageForm*>(w)->btnCancel, Qt::LeftButton); });
    EXPECT_EQ(TSelectStorageForm::Execute(nullptr), "");
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(TSelectStorageForm::Execute(nullptr), "");
}

TEST_F(SelectStorageFormTest, WithoutAStorageHoldingJobsOkIsOffAndNothingIsChosen)
{
    Storage("Lists only", "");
    TSelectStorageForm form;
    // The placeholder is a real combo box entry, so SelectedStorage has to give an empty text for
    // it rather than the entry itself.
    EXPECT_EQ(Entries(form), QStringList({"(No storages found)"}));
    EXPECT_FALSE(form.btnOk->isEnabled());
    EXPECT_EQ(form.SelectedStorage(), "");

    // Return presses no disabled default button; closing the window gives "".
    whenModal([](QWidget* w) {
        auto* f = static_cast<TSelectStorageForm*>(w);
        QTest::keyClick(f->ComboBox1, Qt::Key_Return);
        // Queued, so the close comes after the Return key has been dealt with.
        QTimer::singleShot(0, f, [f] { f->close(); });
    });
    EXPECT_EQ(TSelectStorageForm::Execute(nullptr), "");
}

} // namespace
