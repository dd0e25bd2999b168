#pragma once
// Shared pieces of the page-object tests: a shape kind that is hit inside its
// bounds, a change recorder that keeps one entry per object and group, a
// broadcaster that counts property changes, and recording automation and
// script services.
#include "app/qvStartup.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"

#include <QSet>
#include <gtest/gtest.h>

// A draw object hit anywhere inside the bounds of its points.
class TqvTestShape : public TqvDrawObject
{
    QV_CLASS(TqvTestShape)
public:
    bool HitTest(const TFloatPoint& APoint, double) override
    {
        return GetPoints()->Count() > 0 && PointInFloatRect(APoint, Bounds());
    }
};

class CountingBroadcaster : public IqvFormBroadcaster
{
public:
    void ObjectChanged(TqvObject* AObject) override
    {
        if (auto* p = dynamic_cast<TqvProperty*>(AObject))
            ++Changes[p->GetName()];
    }
    QHash<QString, int> Changes;
};

class RecordingEvents : public IqvAutomationEvents
{
public:
    int PostEvent(int AEventNumber, const QString& AText) override
    {
        Events << qMakePair(AEventNumber, AText);
        AliveAtPost << ObjectIndexListContains(Watched);
        return int(Events.size());
    }
    QList<QPair<int, QString>> Events;
    QList<bool> AliveAtPost;
    const void* Watched = nullptr;
};

// Scripts that record their name and parameters instead of running.
class RecordingScripts : public IqvScriptService
{
public:
    struct Script : IqvScript
    {
        RecordingScripts* Owner = nullptr;
        void AddConstant(const QString&, const QVariant&) override {}
        void Execute(const QStringList& AParams, bool, bool, bool) override { Owner->Runs << Name + "(" + AParams.join(',') + ")"; }
    };
    std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect) override
    {
        auto s = std::make_unique<Script>();
        s->Owner = this;
        return s;
    }
    QStringList Runs;
};

class DrawFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A unit-level fixture: only the hooks a test swaps in.
        TreeHooks() = TqvTreeHooks();
        SetActionLogFolder(LogFolder.path());
        TreeHooks().IsPartialLoadPropertyName = [](const QString&) { return false; };
        // One modified entry per object and group, as the change recorder keeps.
        TreeHooks().ObjectModifiedInCurrentGroup = [this](TqvTreeObject* o) { return RecordedInGroup.contains(o); };
        TreeHooks().NewModifiedChange = [this](TqvTreeObject* o) {
            RecordedInGroup.insert(o);
            Modified << o;
        };
        SetFormBroadcaster(&Broadcaster);
        SetAutomationEvents(&Events);
        SetScriptService(&Scripts);
        Root = TqvTreeObject::New<TqvTreeObject>(nullptr);
        Page = TqvTreeObject::New<TqvPage>(Root, false, QString(), QStringLiteral("Page 1"));
    }
    void TearDown() override
    {
        delete Root;
        SetScriptService(nullptr);
        SetAutomationEvents(nullptr);
        SetFormBroadcaster(nullptr);
        SetDrawSettingReader(nullptr);
        InitializeProgramCore();
        SetActionLogFolder(QString());
    }
    // Starts a new change group.
    void NewGroup()
    {
        RecordedInGroup.clear();
        Modified.clear();
    }
    TqvTestShape* NewShape(const QString& AName, const TArrayOfFloatPoint& APoints = {}, TqvPage* APage = nullptr)
    {
        auto* s = TqvDrawObject::NewOnPage<TqvTestShape>(Root, APage ? APage : Page, AName);
        for (const auto& p : APoints)
            s->GetPoints()->New()->SetPoint(p);
        return s;
    }

    TempDataDir LogFolder;
    CountingBroadcaster Broadcaster;
    RecordingEvents Events;
    RecordingScripts Scripts;
    QSet<TqvTreeObject*> RecordedInGroup;
    QList<TqvTreeObject*> Modified;
    TqvTreeObject* Root = nullptr;
    TqvPage* Page = nullptr;
};
