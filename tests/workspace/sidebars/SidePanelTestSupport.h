#pragma once
// What the side-panel tests share: a root in a temporary folder with an open
// job "House" (a "Takeoff" folder and a page scaled 10 px per foot, shown in
// a real plan view that is active), the broadcaster and pointer tools of the
// program, a navigation bar to create panels on, and a dialog service that
// answers message boxes and input boxes from queues.
#include "ScriptedDialogService.h"
#include "model/qvChangeGroupSteps.h"
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvPageControl.h"
#include "shell/qvIdleEvents.h"
#include "storage/qvRoot.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvPointerToolsService.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

// Message boxes from the scripted queue; input boxes answered from their own
// queue (empty: cancelled), each prompt recorded.
class PanelDialogs : public ScriptedDialogService
{
public:
    bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue) override
    {
        Prompts << ACaption + QLatin1Char('|') + APrompt + QLatin1Char('|') + AValue;
        if (Inputs.empty())
            return false;
        AValue = Inputs.front();
        Inputs.pop_front();
        return true;
    }
    std::deque<QString> Inputs;
    QStringList Prompts;
};

class SidePanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(Log.path());
        InstallFormList();
        InstallPointerTools();
        InstallPlanViews();
        InstallIdleEvents();
        ResetMouseActions();
        ResetChangeGroups();
        OpenRoot();
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            TqvTreeObject* jobs = RootObject()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
            House->SetMeasurementType(QStringLiteral("English"));
            Job()->Open(House);
            Takeoff = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(Qt::white);
            TqvRasterGraphic graphic(TdxPNGImageClass(), picture);
            Sheet = AddPage(House, maIntoBottom, QStringLiteral("Sheet"), &graphic);
            Sheet->SetScaleX(10);
            Sheet->SetScaleUnits(QStringLiteral("FT"));
        });
        Pages = std::make_unique<TqvPageControl>();
        Pages->resize(800, 600);
        View = new TImageForm(Pages.get());
        View->AfterConstruction();
        Pages->show();
        View->show();
        View->SetPage(Sheet);
        SetFActiveImageForm(View);
        SetFActivePage(Sheet);
        Host = std::make_unique<QWidget>();
        Host->resize(400, 700);
        Bar = new TqvNavBar(Host.get());
        Bar->resize(400, 700);
        Host->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        Host.reset();
        ResetMouseActions();
        if (View)
            View->Free();
        Pages.reset();
        SetFActiveImageForm(nullptr);
        SetFActivePage(nullptr);
        ResetMouseActions();
        ClearEventList();
        FinalizeRoot();
        FreeFormList();
        ResetChangeGroups();
        InitializeProgramCore();
        SetActionLogFolder(QString());
    }
    virtual void OpenRoot() { InitializeRoot(Data.path()); }

    template <class T>
    T* NewPanel()
    {
        T* panel = TqvDockForm::Create<T>(Bar);
        panel->show();
        QApplication::processEvents();
        return panel;
    }
    // Runs the posted and idle events queued now.
    static void RunPosted()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        ExecuteIdleEvents();
    }
    TqvArea* NewArea(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New<TqvArea>(AParent, false, QString(), AName);
    }
    // The Data.xml texts below the data folder that hold the text.
    QStringList StoredFilesContaining(const QString& AText) const
    {
        QStringList r;
        QDirIterator it(Data.path(), {QStringLiteral("Data.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(AText))
                r << f.fileName();
        }
        return r;
    }

    TempDataDir Log;
    TempDataDir Data;
    PanelDialogs Dialogs;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Takeoff = nullptr;
    TqvPage* Sheet = nullptr;
    std::unique_ptr<TqvPageControl> Pages;
    TImageForm* View = nullptr;
    std::unique_ptr<QWidget> Host;
    TqvNavBar* Bar = nullptr;
};
