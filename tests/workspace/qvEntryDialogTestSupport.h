#pragma once
// What the typed-line and exact-entry dialog tests share: a root in a
// temporary folder with unit objects and factors (one foot is 0.3048 m, one
// metre 1000 mm; "KM" has no factor), an open English job with a page
// scaled 10 px per foot that the pointer tools report as the active page,
// the form list and the action log.
#include "ScriptedDialogService.h"
#include "model/qvChangeGroupSteps.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "pages/qvPage.h"
#include "shell/forms/qvForm.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "WhenModal.h"
#include <gtest/gtest.h>

// Runs AAct on the next modal dialog once it shows; a dialog of another
// class is hidden so that the test goes on.
template <class TForm>
void WhenModalShown(std::function<void(TForm*)> AAct)
{
    whenModalExpecting<TForm>(std::move(AAct));
}

class EntryDialogPageTools : public IqvPointerTools
{
public:
    TqvObject* ActivePage() override { return Page; }
    TqvObject* Page = nullptr;
};

class EntryDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(Log.path());
        InstallFormList();
        InitializeRoot(Data.path());
        SetPointerTools(&Tools);
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            TqvTreeObject* units = RootObject()->FindObject(QStringLiteral("\\_Units"));
            AddUnit(units, "FT", "English", "Convert_M", "0.3048");
            AddUnit(units, "M", "Metric", "Convert_MM", "1000");
            AddUnit(units, "MM", "Metric", nullptr, nullptr);
            AddUnit(units, "KM", "Metric", nullptr, nullptr);
            TqvTreeObject* jobs = RootObject()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"));
            Job()->Open(House);
            House->SetMeasurementType(QStringLiteral("English"));
            House->SetEnglishDisplayType(QStringLiteral("English"));
            Page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
            ScalePage(10, QStringLiteral("FT"));
            Tools.Page = Page;
        });
    }
    void TearDown() override
    {
        SetPointerTools(nullptr);
        FinalizeRoot();
        FreeFormList();
        SetActionLogFolder(QString());
    }
    void ScalePage(double APixelsPerUnit, const QString& AUnits)
    {
        WithoutUndo([&] {
            Page->SetScaleX(APixelsPerUnit);
            Page->SetScaleY(APixelsPerUnit);
            Page->SetScaleUnits(AUnits);
        });
    }
    static void AddUnit(TqvTreeObject* AUnits, const char* AName, const char* AType, const char* AFactorName,
                        const char* AFactor)
    {
        auto* unit = TqvTreeObject::New<TqvItem>(AUnits, false, QString(), QString::fromLatin1(AName));
        unit->Properties()->SetValue(QStringLiteral("Measurement Type"), Value(QString::fromLatin1(AType)));
        if (AFactorName)
            unit->Properties()->New(TqvNumberProperty::StaticClass(), QString::fromLatin1(AFactorName),
                                    QString::fromLatin1(AFactor));
    }
    template <class TForm>
    static void WhenShown(std::function<void(TForm*)> AAct)
    {
        WhenModalShown<TForm>(std::move(AAct));
    }
    static bool Logged(const QString& AText) { return GetActionLogText().contains(AText); }

    TempDataDir Log;
    TempDataDir Data;
    EntryDialogPageTools Tools;
    ScriptedDialogService Dialogs;
    TqvTreeObject* House = nullptr;
    TqvPage* Page = nullptr;
};
