#pragma once
// Shared by the plugin tests: the main window with two test work areas (a
// "Takeoff" area whose ribbon has the tabs "Takeoff" and "View", and a
// "Tools" area with a one-tab ribbon), plugins made under "\Plugins" in
// named change groups, and a "Run" script that appends an "x" to the
// plugin's "Runs" each time it runs.
#include "QStringPrinting.h"
#include "../../shell/ShellTestScope.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvTreeObjects.h"
#include "scripting/plugins/gui/qvPluginBars.h"
#include "scripting/plugins/qvPlugins.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QToolButton>
#include <gtest/gtest.h>

class TPluginTestArea : public TqvFormDockForm
{
public:
    explicit TPluginTestArea(QWidget* AMainForm) : TqvFormDockForm(AMainForm), FIndex(NextIndex)
    {
        setObjectName(NextTitle + QStringLiteral("Area"));
        setWindowTitle(NextTitle);
        Ribbon = new TqvRibbon(this);
        for (const QString& t : NextTabs)
            Ribbon->AddTab(t)->AddGroup(QStringLiteral("Standard"));
    }
    int32_t GetDefaultIndex() const override { return FIndex; }
    TqvRibbon* Ribbon = nullptr;
    // What the next area is made with.
    static inline QString NextTitle;
    static inline QStringList NextTabs;
    static inline int NextIndex = 0;
    static TPluginTestArea* Make(QWidget* AMain, const QString& ATitle, const QStringList& ATabs, int AIndex)
    {
        NextTitle = ATitle;
        NextTabs = ATabs;
        NextIndex = AIndex;
        return TqvDockForm::Create<TPluginTestArea>(AMain);
    }

private:
    int FIndex;
};

// Runs the step in a named change group that is posted afterwards.
template <class F>
void InGroup(const QString& AName, F AStep)
{
    NewChangeGroup(AName);
    AStep();
    PostChanges();
}

// The script makes its change in a change group of its own, as plugin
// scripts do.
inline const QString cCountingRun = QStringLiteral(
    "NewChangeGroup('Count Run'); SetPropertyFormula('', 'Runs', GetResultAsString('', 'Runs') + 'x'); PostChanges;");


class PluginFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        InstallPluginBars();
        Main = TMainForm::CreateMainForm();
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(1000, 640);
        Main->show();
        Takeoff = TPluginTestArea::Make(Main, QStringLiteral("Takeoff"),
                                                       QStringList{QStringLiteral("Takeoff"), QStringLiteral("View")}, 10);
        Tools = TPluginTestArea::Make(Main, QStringLiteral("Tools"), QStringList{QStringLiteral("Main")}, 20);
        Plugins = Root()->Items()->ByName(QStringLiteral("Plugins"));
        ASSERT_NE(Plugins, nullptr);
    }
    void TearDown() override
    {
        delete Main;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetPluginBars(nullptr);
    }

    // A plugin with the properties (ONRIBBONBAR and the like given by name).
    TqvTreeObject* NewPlugin(TqvTreeObject* AParent, const QString& AName,
                             const QList<std::pair<QString, Value>>& AProperties, bool ARun = true)
    {
        TqvTreeObject* p = nullptr;
        InGroup(QStringLiteral("New Plugin"), [&] {
            p = TqvTreeObject::New<TqvPlugin>(AParent, false, QStringLiteral("Plugin"), AName);
            for (const auto& [name, value] : AProperties)
                p->Properties()->SetValue(name, value);
            if (ARun)
                p->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Run"), cCountingRun);
        });
        return p;
    }
    TqvTreeObject* NewFolder(TqvTreeObject* AParent, const QString& AName, const QString& AType = QStringLiteral("Folder"))
    {
        TqvTreeObject* f = nullptr;
        InGroup(QStringLiteral("New Folder"), [&] {
            f = TqvTreeObject::New<TqvFolder>(AParent, false, AType, AName);
        });
        return f;
    }
    void Set(TqvTreeObject* AObject, const QString& AName, const Value& AValue)
    {
        InGroup(QStringLiteral("Property Edit"), [&] { AObject->Properties()->SetValue(AName, AValue); });
    }
    static QString Runs(TqvTreeObject* AObject)
    {
        return AObject->Properties()->GetValueStringFlat(QStringLiteral("RUNS"), QString());
    }
    // The groups of every tab of the area's ribbon holding the button.
    static QList<TqvRibbonGroup*> GroupsWith(TPluginTestArea* AArea, QAction* AButton)
    {
        QList<TqvRibbonGroup*> r;
        for (int i = 0; i < AArea->Ribbon->TabCount(); ++i)
            for (TqvRibbonGroup* g : AArea->Ribbon->Tab(i)->Groups())
                if (g->Actions().contains(AButton))
                    r << g;
        return r;
    }
    static QStringList GroupCaptions(TqvRibbonTab* ATab)
    {
        QStringList r;
        for (TqvRibbonGroup* g : ATab->Groups())
            r << g->Caption();
        return r;
    }
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TMainForm* Main = nullptr;
    TPluginTestArea* Takeoff = nullptr;
    TPluginTestArea* Tools = nullptr;
    TqvTreeObject* Plugins = nullptr;
    ShellTestScope Shell;
};

inline QAction* ButtonOf(TqvTreeObject* APlugin)
{
    auto* p = dynamic_cast<TqvPlugin*>(APlugin);
    return p ? p->ToolbarItem() : nullptr;
}
