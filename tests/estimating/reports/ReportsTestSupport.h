#pragma once
// What the reports tests share: a root in a temporary folder storage with
// an open job "House" whose "Takeoff" folder holds the rows, the main
// window with the Reports tab, and dialogs answered from queues.
#include "../EstimatingTestSupport.h"
#include "base/qvFormatFloat.h"
#include "estimating/reports/ReportsColumnsForm.h"
#include "estimating/reports/ReportsForm.h"

#include <QFile>

class ReportsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
        OpenJob();
    }
    void TearDown() override
    {
        CloseWindows();
        ResetChangeGroups();
        SetNumberFormat(TqvNumberFormat());
    }
    void OpenJob()
    {
        NewChangeGroup(QStringLiteral("Test Job"));
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        House = jobs->Items()->ByName(QStringLiteral("House"));
        if (!House) {
            House = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
            TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
        }
        PostChanges();
        Job()->Open(House);
        House->LoadTree();
        Takeoff = House->Items()->ByName(QStringLiteral("Takeoff"));
    }
    // Reopens the data folder, as a restart does.
    void Restart()
    {
        CloseWindows();
        Root()->SaveTree();
        FinalizeRoot();
        ResetChangeGroups();
        InitializeRoot(Scope.Data.path());
        OpenJob();
    }
    // An item below AParent (nil: the takeoff) of the type with a number Qty.
    TqvTreeObject* NewItem(const QString& AName, const QString& AType = QString(), const QString& AQty = QString(),
                           TqvTreeObject* AParent = nullptr)
    {
        TqvTreeObject* i = TqvTreeObject::New<TqvItem>(AParent ? AParent : Takeoff, false, AType, AName);
        if (!AQty.isEmpty())
            i->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), AQty);
        return i;
    }
    void ShowForm()
    {
        if (!Main) {
            Main = TMainForm::CreateMainForm();
            Main->setWindowState(Qt::WindowNoState);
            Main->resize(1200, 800);
            Form = TqvDockForm::Create<TReportsForm>(Main);
            Main->show();
        }
        Form->show();
        QApplication::processEvents();
    }
    void CloseWindows()
    {
        delete Main;
        Main = nullptr;
        MainForm = nullptr;
        Form = nullptr;
    }
    TqvcxTreeList* Grid() const { return Form->cxGrid1; }
    int ColumnOf(const QString& ACaption) const
    {
        for (int i = 0; i < Grid()->ColumnCount(); ++i)
            if (Grid()->Column(i)->Caption == ACaption)
                return i;
        return -1;
    }
    TqvcxGridColumn* Col(const QString& ACaption) const { return AsGridColumn(Grid()->Column(ColumnOf(ACaption))); }
    // The captions of the columns in the order shown, hidden ones in brackets.
    QStringList Shown() const
    {
        QStringList r;
        for (int v = 0; v < Grid()->header()->count(); ++v) {
            const int i = Grid()->header()->logicalIndex(v);
            const QString c = Grid()->Column(i)->Caption;
            r << (Grid()->isColumnHidden(i) ? QLatin1Char('(') + c + QLatin1Char(')') : c);
        }
        return r;
    }
    TqvcxTreeListNode* RowOf(TqvTreeObject* AObject) const { return Grid()->Model()->FindTreeObject(AObject); }
    QString CellText(TqvTreeObject* AObject, const QString& ACaption) const
    {
        return Grid()->Model()->data(Grid()->IndexOfNode(RowOf(AObject), ColumnOf(ACaption))).toString();
    }
    // The record names in record order.
    QStringList RecordNames() const
    {
        QStringList r;
        for (TqvcxTreeListNode* n : Grid()->Model()->Records())
            r << (n->GetTreeObject() ? n->GetTreeObject()->GetName() : QStringLiteral("-"));
        return r;
    }
    QString LastLoaded() const
    {
        return Settings()->GetSettingAsString(QStringLiteral("Reports\\LastLoadedLayout"), QString());
    }
    QString LogText() const
    {
        QFile f(ActionLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A view saved under the name with the grid as it is (in Root\Reports).
    TqvTreeObject* SaveViewAs(const QString& AName)
    {
        Form->tlReport->SetFocusedNode(nullptr);
        Dialogs.Inputs = {AName};
        Form->btnAddReportClick();
        TqvTreeObject* f = ReportsFolder(false);
        return f ? f->Items()->ByName(AName) : nullptr;
    }

    EstimatingDialogs Dialogs;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Takeoff = nullptr;
    TMainForm* Main = nullptr;
    TReportsForm* Form = nullptr;
    ShellTestScope Scope;
};
