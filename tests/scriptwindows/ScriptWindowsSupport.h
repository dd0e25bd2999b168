#pragma once
// Shared by the script window tests: the program's script windows installed,
// running a script in a dialect to its result or error text, the script
// windows that are still alive, and a fixture that checks none is left.
#include "QStringPrinting.h"
#include "WhenModal.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/gui/qvScriptWindowFunctions.h"
#include "scripting/qvScript.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

// The run's result as text, or "error: <message>".
inline QString RunWindowScript(TqsDialect ADialect, const QString& ASource)
{
    TScript s(ADialect == qdBasic ? &TatBasicScripter : &TatPascalScripter);
    s.SourceCode = ASource;
    try {
        s.Execute(QStringList(), false, false, true);
    } catch (const EqsScriptError& e) {
        return QStringLiteral("error: ") + e.ErrorText();
    }
    return s.ScriptResult.toString();
}

// Widgets a script made (they carry their script class) that still exist.
inline int LiveScriptWidgets()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (w->property("qsClass").isValid())
            ++n;
    return n;
}

class ScriptWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallScriptForms(); }
    void TearDown() override
    {
        // Every window of a run is gone with the run.
        EXPECT_EQ(LiveScriptWidgets(), 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
};

template <class T>
T* OnlyChild(QWidget* AParent, const char* AName = nullptr)
{
    const QList<T*> found =
        AParent->findChildren<T*>(AName ? QString::fromLatin1(AName) : QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(found.size(), 1) << "children of type " << T::staticMetaObject.className();
    return found.value(0);
}

