#pragma once
// A small standard tree for the type, event and alias tests: Root with
// "Types", "_Types", "Settings", the job alias "Job" and a folder "Jobs"
// holding a job, with the hooks of change groups, types, events and aliases
// installed; and a scripted stand-in for the script engine.
#include "app/qvStartup.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvEvents.h"
#include "base/qvExceptions.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"

#include <QMap>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

class RecordedEvents : public IqvAutomationEvents
{
public:
    int PostEvent(int AEventNumber, const QString& AText) override
    {
        // Stored before the callback runs, so OnEvent already finds the event in the list. If the
        // callback posts another event, the outer call returns the size including that one.
        List << qMakePair(AEventNumber, AText);
        if (OnEvent)
            OnEvent(AEventNumber);
        return int(List.size());
    }
    // The event numbers, without those of change groups (4, 14, 15).
    QList<int> Numbers() const
    {
        QList<int> r;
        for (const auto& e : List)
            if (e.first != 4 && e.first != 14 && e.first != 15)
                r << e.first;
        return r;
    }
    QList<QPair<int, QString>> List;
    std::function<void(int)> OnEvent;
};

// Answers at once without a window. MessageDlg returns mrOk whatever buttons were offered and
// leaves the bool pointer alone.
class StandInDialogs : public IqvDialogService
{
public:
    int MessageDlg(const QString& AMsg, TMsgDlgType, TMsgDlgButtons, const QString&, bool*) override
    {
        Messages << AMsg;
        return mrOk;
    }
    void ShowMessage(const QString& AMsg) override { Messages << AMsg; }
    void DebugMessage(const QString& AMsg) override { Messages << AMsg; }
    bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue) override
    {
        // Logged before the answer is looked at, so cancelled queries are recorded too. Caption
        // "Name", prompt "New" and value "A" give "Name|New|A".
        Queries << (ACaption + QLatin1Char('|') + APrompt + QLatin1Char('|') + AValue);
        if (!InputAnswer)
            return false;
        AValue = *InputAnswer;
        return true;
    }
    QStringList Messages;
    QStringList Queries;
    // Unset means the user cancels, and the caller's value stays as it was. An empty string is
    // still an answer and counts as confirmed.
    std::optional<QString> InputAnswer;
};

// The properties dialog: answers from a flag and records the pages asked for.
class StandInPropertyEditing : public IqvPropertyEditing
{
public:
    // Never changes the item; a test sets Confirm to false to play a cancelled dialog.
    bool EditProperties(TqvObject* AItem, const QString& ADefaultPageSetting) override
    {
        Pages << ADefaultPageSetting;
        Items << AItem;
        return Confirm;
    }
    bool Confirm = true;
    QStringList Pages;
    QList<TqvObject*> Items;
};

// A stand-in for the script engine. "Result = <a> <op> <b>" with numbers and
// one of > < = gives the comparison, "Result = True"/"False" the Boolean;
// sources registered in Answers give their value; anything else raises like
// an engine's compile error.
class StandInScript : public IqvScript
{
public:
    explicit StandInScript(class StandInScripts* AOwner, TqvScriptDialect ADialect)
        : FOwner(AOwner), FDialect(ADialect) {}
    // Constants are only recorded. Execute does not use them, and a second value for the same name
    // replaces the first.
    void AddConstant(const QString& AName, const QVariant& AValue) override { Constants.insert(AName, AValue); }
    void Execute(const QStringList& AParameterList, bool, bool, bool AHideErrors) override;
    QMap<QString, QVariant> Constants;

private:
    // Not owned. The service has to outlive the scripts it creates, because Execute writes to its
    // list.
    class StandInScripts* FOwner;
    TqvScriptDialect FDialect;
};

class StandInScripts : public IqvScriptService
{
public:
    std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect ADialect) override
    {
        return std::make_unique<StandInScript>(this, ADialect);
    }
    // Holds copies, including the property's name instead of a pointer, so a run stays readable
    // after its script or property is gone.
    struct Run
    {
        QString Source;
        TqvScriptDialect Dialect;
        QString PropertyName;
        QStringList Params;
        bool HideErrors;
    };
    QList<Run> Runs;
    // Keyed by the exact source text. The function is called on every run, so it can return a
    // different value each time.
    QMap<QString, std::function<QVariant()>> Answers;
};

// Defined after StandInScripts because it needs the members of that class.
inline void StandInScript::Execute(const QStringList& AParameterList, bool, bool, bool AHideErrors)
{
    auto* prop = static_cast<TqvProperty*>(qvProperty);
    FOwner->Runs.append({SourceCode, FDialect, prop ? prop->GetName() : QString(), AParameterList, AHideErrors});
    // Registered answers come first, so a test can override even a source that the patterns below
    // would handle.
    if (FOwner->Answers.contains(SourceCode)) {
        ScriptResult = FOwner->Answers.value(SourceCode)();
        return;
    }
    // Accepts unsigned numbers only. "Result = 3 > 2" gives a = 3 and b = 2, hence true, while a
    // minus sign falls through to the syntax error.
    static const QRegularExpression cmp(QStringLiteral("^Result = ([0-9.]+)\\s*([<>=])\\s*([0-9.]+)$"));
    const QRegularExpressionMatch m = cmp.match(SourceCode);
    if (m.hasMatch()) {
        const double a = m.captured(1).toDouble();
        const double b = m.captured(3).toDouble();
        const QChar op = m.captured(2).at(0);
        ScriptResult = op == QLatin1Char('>') ? a > b : op == QLatin1Char('<') ? a < b : a == b;
        return;
    }
    if (SourceCode == QLatin1String("Result = True") || SourceCode == QLatin1String("Result = False")) {
        ScriptResult = SourceCode.endsWith(QLatin1String("True"));
        return;
    }
    // The run is already in Runs at this point, so failed scripts are counted as well.
    throw EqvException(QStringLiteral("Syntax error: ") + SourceCode);
}

class StandardTreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetDialogService(&Dialogs);
        SetAutomationEvents(&Events);
        SetScriptService(&Scripts);
        SetPropertyEditing(&Editing);
        SetActionLogFolder(LogFolder.path());
        ResetChangeGroups();
        ResetApplyTypeState();
        // Taken before Root exists; TearDown expects the same count once the tree is deleted.
        BaseObjects = ObjectIndexListCount();

        Root = TqvTreeObject::New<TqvItem>(nullptr);
        SetRootObject(Root);
        Types = TqvTreeObject::New<TqvFolder>(Root, false, QString(), QStringLiteral("Types"));
        BuiltInTypes = TqvTreeObject::New<TqvFolder>(Root, false, QString(), QStringLiteral("_Types"));
        SettingsObject = TqvTreeObject::New<TqvSettings>(Root, false, QString(), QStringLiteral("Settings"));
        SetSettings(SettingsObject);
        JobAlias = TqvTreeObject::New<TqvJobAlias>(Root, false, QString(), QStringLiteral("Job"));
        SetJob(JobAlias);
        Jobs = TqvTreeObject::New<TqvFolder>(Root, false, QString(), QStringLiteral("Jobs"));
        House = TqvTreeObject::New<TqvItem>(Jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        // Building the tree may itself leave open changes and events. Clearing both lets a test
        // see only what it causes.
        ResetChangeGroups();
        Events.List.clear();
    }
    void TearDown() override
    {
        ResetChangeGroups();
        // These globals point into the tree and have to be cleared before it is deleted.
        SetJob(nullptr);
        SetSettings(nullptr);
        SetRootObject(nullptr);
        // Like the program's exit: no links are broken, nothing is recorded.
        FinalizingRoot = true;
        delete Root;
        FinalizingRoot = false;
        EXPECT_EQ(ObjectIndexListCount(), BaseObjects);
        ResetApplyTypeState();
        InitializeProgramCore();
        SetActionLogFolder(QString());
        SetPropertyEditing(nullptr);
        SetScriptService(nullptr);
        SetAutomationEvents(nullptr);
        SetDialogService(nullptr);
    }

    TqvTreeObject* NewItem(TqvTreeObject* AParent, const QString& AName, const QString& AType = QString())
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, AType, AName);
    }
    // Links the job alias to House, as the open-job command does.
    void OpenHouse()
    {
        JobAlias->Open(House);
        ResetChangeGroups();
        Events.List.clear();
    }

    StandInDialogs Dialogs;
    RecordedEvents Events;
    StandInScripts Scripts;
    StandInPropertyEditing Editing;
    TempDataDir LogFolder;
    int BaseObjects = 0;
    // Owns the whole tree. The pointers below refer to objects inside it and are invalid once Root
    // is deleted.
    TqvTreeObject* Root = nullptr;
    TqvTreeObject* Types = nullptr;
    TqvTreeObject* BuiltInTypes = nullptr;
    TqvSettings* SettingsObject = nullptr;
    TqvJobAlias* JobAlias = nullptr;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
};
