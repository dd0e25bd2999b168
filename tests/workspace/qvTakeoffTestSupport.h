#pragma once
// The Takeoff tab tests' fixture: the main window with the Takeoff tab over a
// root in a temporary folder storage, a job "House" under it, the pointer
// tools and plan views of the program, a recorder of automation events and
// a properties dialog that accepts or declines; pages are made from pictures
// the test draws and shown in the tab's first plan view at zoom 1.
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "../shell/ShellTestScope.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvPageControl.h"
#include "shell/forms/qvStatusBar.h"
#include "shell/qvKeyRouting.h"
#include "storage/qvRoot.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvPointerToolsService.h"
#include "workspace/tools/qvRecordTool.h"

#include <QApplication>
#include <QDirIterator>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// The properties dialog of a new item: accepts or declines, and counts.
class PropertiesDialogDouble : public IqvPropertyEditing
{
public:
    bool EditProperties(TqvObject*, const QString& APageSetting) override
    {
        Pages << APageSetting;
        return Accept;
    }
    bool Accept = true;
    QStringList Pages;
};

class TakeoffFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallPointerTools();
        InstallPlanViews();
        InstallKeyRouting();
        InstallTakeoffImageTabs();
        ResetMouseActions();
        ResetChangeGroups();
        SetAutomationEvents(&Events);
        SetPropertyEditing(&Editing);
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([this] {
            Jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(Jobs, false, QString(), QStringLiteral("House"));
        });
        Root()->SaveTree();
        Main = TMainForm::CreateMainForm();
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(1400, 900);
        Form = TqvDockForm::Create<TTakeoffForm>(Main);
        Main->show();
        Form->show();
        QApplication::processEvents();
        View = TTakeoffForm::ImageFormOf(Form->ImageTabs->ActivePage());
        ASSERT_TRUE(View);
    }
    void TearDown() override
    {
        ResetMouseActions();
        delete Main;
        MainForm = nullptr;
        SetFActiveImageForm(nullptr);
        SetFActivePage(nullptr);
        ResetMouseActions();
        ResetChangeGroups();
        SetNewImageTabHook(nullptr);
        SetPropertyEditing(nullptr);
        SetAutomationEvents(nullptr);
    }

    static QImage Filled(int AWidth, int AHeight)
    {
        QImage i(AWidth, AHeight, QImage::Format_RGB32);
        i.fill(qRgb(255, 255, 255));
        return i;
    }
    // A raster page of the job, shown in the first plan view at zoom 1;
    // scaled APixelsPerFoot when above 0.
    TqvPage* ShowPage(int AWidth, int AHeight, double APixelsPerFoot)
    {
        TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(AWidth, AHeight));
        TqvPage* page = nullptr;
        WithoutUndo([&] {
            page = AddPage(House, maIntoBottom, QStringLiteral("Sheet"), &graphic);
            if (APixelsPerFoot > 0) {
                page->SetScaleX(APixelsPerFoot);
                page->SetScaleUnits(QStringLiteral("FT"));
            }
        });
        Root()->SaveTree();
        View->resize(1000, 700);
        View->Image()->resize(900, 600);
        View->SetPage(page);
        SetFActiveImageForm(View);
        View->Image()->SetScaleAt(1, QPointF(0, 0), TFloatPoint{0, 0});
        View->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(View->window()));
        Viewport()->setFocus();
        QApplication::processEvents();
        return page;
    }
    void OpenJob() { Job()->Open(House); }

    QWidget* Viewport() const { return View->Image()->viewport(); }
    QPoint At(const TFloatPoint& P) const { return View->PageToView(P).toPoint(); }
    void Mouse(QEvent::Type AType, Qt::MouseButton AButton, const QPoint& AAt, Qt::MouseButtons AHeld)
    {
        QMouseEvent e(AType, QPointF(AAt), QPointF(Viewport()->mapToGlobal(AAt)), AButton, AHeld, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &e);
    }
    void Enter()
    {
        QEnterEvent e(QPointF(10, 10), QPointF(10, 10), QPointF(Viewport()->mapToGlobal(QPoint(10, 10))));
        QApplication::sendEvent(Viewport(), &e);
    }
    void MoveTo(const TFloatPoint& P) { Mouse(QEvent::MouseMove, Qt::NoButton, At(P), Qt::NoButton); }
    void Click(const TFloatPoint& P)
    {
        MoveTo(P);
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, At(P), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, At(P), Qt::NoButton);
    }
    void DoubleClickAt(const TFloatPoint& P)
    {
        Click(P);
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, At(P), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, At(P), Qt::NoButton);
    }
    // A click on the command part of a ribbon button (not its menu arrow).
    void ClickButton(QAction* AAction)
    {
        QToolButton* b = Form->ButtonOf(AAction);
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QApplication::processEvents();
    }
    static TmaRecord* Recording() { return dynamic_cast<TmaRecord*>(CurrentMouseAction()); }
    TqvTreeObject* TakeoffFolder() const { return House->Items()->ByName(QStringLiteral("Takeoff")); }
    // Every Data.xml under the root's folder.
    QStringList DataFiles() const
    {
        QStringList r;
        QDirIterator it(Shell.Data.path(), {QStringLiteral("Data.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            r << it.next();
        r.sort();
        return r;
    }
    // The Data.xml holding the object's record; empty when none.
    QString StoredFileOf(TqvTreeObject* AObject) const
    {
        for (const QString& name : DataFiles()) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(AObject->GetGUID(), Qt::CaseInsensitive))
                return name;
        }
        return QString();
    }

    AutomationEventRecorder Events;
    PropertiesDialogDouble Editing;
    TMainForm* Main = nullptr;
    TTakeoffForm* Form = nullptr;
    QPointer<TImageForm> View;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
    ShellTestScope Shell;
};
