#pragma once
// What the list and tree-list editor tests share: a root in a temporary
// folder with an open job "House" holding the item "Wall", a window that
// holds the editors (shown, so that popups and clicks behave as on
// screen), and clicks on the rows of a popup's view.
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "editing/editors/qvPropertyEditors.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "shell/forms/qvForm.h"
#include "storage/qvRoot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

class ListPickersFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(Log.path());
        InstallFormList();
        ResetChangeGroups();
        InitializeRoot(Data.path());
        NewChangeGroup(QStringLiteral("Build"));
        TqvTreeObject* jobs = RootObject()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        House = NewItem(jobs, "House");
        Wall = NewItem(House, "Wall");
        PostChanges();
        Job()->Open(House);
        PostChanges();
    }
    void TearDown() override
    {
        FWindow.reset();
        FinalizeRoot();
        FreeFormList();
        ResetChangeGroups();
        InitializeProgramCore();
        SetActionLogFolder(QString());
    }
    static TqvTreeObject* NewItem(TqvTreeObject* AParent, const char* AName, const char* AType = "")
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, QString::fromLatin1(AType), QString::fromLatin1(AName));
    }
    static TqvProperty* Number(TqvTreeObject* AObject, const char* AName, double AValue)
    {
        return AObject->Properties()->SetValue(QString::fromLatin1(AName), Value(AValue),
                                               TqvNumberProperty::StaticClass());
    }
    QWidget* Window()
    {
        if (!FWindow) {
            FWindow = std::make_unique<QWidget>();
            FWindow->setLayout(new QVBoxLayout);
            FWindow->resize(300, 100);
            FWindow->show();
            QApplication::setActiveWindow(FWindow.get());
            EXPECT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
        }
        return FWindow.get();
    }
    // The property's editor, made as the hosts make it, in the window.
    template <class T>
    T* Editor(TqvProperty* AProperty)
    {
        QWidget* w = CreatePropertyEditor(AProperty->GetFormulaEditProperties(), Window());
        Window()->layout()->addWidget(w);
        return qobject_cast<T*>(w);
    }
    // A left click in the middle of the index's cell.
    static void ClickIndex(QAbstractItemView* AView, const QModelIndex& AIndex)
    {
        ASSERT_TRUE(AIndex.isValid());
        AView->scrollTo(AIndex);
        QTest::mouseClick(AView->viewport(), Qt::LeftButton, Qt::NoModifier, AView->visualRect(AIndex).center());
    }
    QString LogText() const
    {
        QFile f(ActionLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempDataDir Log;
    TempDataDir Data;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Wall = nullptr;
    std::unique_ptr<QWidget> FWindow;
};
