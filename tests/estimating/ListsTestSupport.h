#pragma once
// What the lists work area and wizard tests share: a root in a temporary
// folder, the main window with the Lists tab, scripted message and input
// boxes, and a real SQLite database file "Prices.db" with the table
// "People" (a NOT NULL and a UNIQUE column) and the table "Walls".
#include "EstimatingTestSupport.h"
#include "estimating/templates/ListsForm.h"
#include "estimating/templates/NewListForm.h"
#include "storage/qvADOList.h"
#include "storage/qvDBConnection.h"
#include "storage/qvSimpleList.h"

#include <QFile>

class ListsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
    }
    void TearDown() override
    {
        delete Main;
        Main = nullptr;
        MainForm = nullptr;
        Form = nullptr;
        ResetChangeGroups();
    }
    void ShowForm()
    {
        if (!Main) {
            Main = TMainForm::CreateMainForm();
            Main->setWindowState(Qt::WindowNoState);
            Main->resize(1200, 800);
            Form = TqvDockForm::Create<TListsForm>(Main);
            Main->show();
        }
        Form->show();
        QApplication::processEvents();
    }
    QString MakeDatabase()
    {
        const QString file = Scope.Data.filePath(QStringLiteral("Prices.db"));
        EXPECT_TRUE(CreateAccessDatabase(file));
        TqvDBConnection db(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
        db.ExecDirect(QStringLiteral("CREATE TABLE People (Name VARCHAR(50) NOT NULL UNIQUE, Note VARCHAR(50))"));
        db.ExecDirect(QStringLiteral("CREATE TABLE Walls (Kind VARCHAR(50))"));
        for (const char* n : {"O'Brien", "50% Off", "Smith"})
            db.Exec(QStringLiteral("INSERT INTO People (Name, Note) VALUES (?, ?)"),
                    {QString::fromLatin1(n), QStringLiteral("n")});
        return file;
    }
    // Rows read back from the file on a connection of the test's own.
    static QStringList ReadNames(const QString& AFile)
    {
        TqvDBConnection db(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + AFile, true);
        QStringList out;
        QSqlQuery& q = db.Exec(QStringLiteral("SELECT Name, Note FROM People ORDER BY Name"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return out;
    }
    static QByteArray FileBytes(const QString& AFile)
    {
        QFile f(AFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TqvTreeObject* Lists() { return ListsFolder(); }
    // \Lists\<file's base name>: the storage of the database file, made in
    // one posted group.
    TqvMSAccessListStorage* NewStorage(const QString& AFile)
    {
        NewChangeGroup(QStringLiteral("Build"));
        TqvTreeObject* lists = NeedListsFolder();
        auto* s = static_cast<TqvMSAccessListStorage*>(TqvTreeObject::New(
            TqvMSAccessListStorage::StaticClass(), lists, false, QStringLiteral("MDB List Storage"),
            QFileInfo(AFile).completeBaseName()));
        s->SetFileName(AFile);
        // Its tables are read when first needed.
        s->SetChildListLoaded(false);
        s->SetHasChildren(true);
        PostChanges();
        return s;
    }
    TqvTreeObject* Child(TqvTreeObject* AParent, const QString& AName)
    {
        AParent->ChildListNeeded();
        return AParent->Items()->ByName(AName);
    }

    EstimatingDialogs Dialogs;
    TMainForm* Main = nullptr;
    TListsForm* Form = nullptr;
    ShellTestScope Scope;
};
