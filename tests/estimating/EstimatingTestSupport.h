#pragma once
// What the estimating tests share: a root in a temporary folder storage with
// an open job "House" whose "Takeoff" folder holds items, the main window,
// and a dialog service that answers message boxes and input boxes from
// queues.
#include "ScriptedDialogService.h"
#include "../shell/ShellTestScope.h"
#include "base/gui/qvPrinters.h"
#include "base/qvNumberFormat.h"
#include "base/qvWorkbookPackage.h"
#include "estimating/EstimatingForm.h"
#include "estimating/PrintEstimatingForm.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "shell/MainUnit.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

// Message boxes from the scripted queue; input boxes from their own queue
// (empty: cancelled), each prompt recorded.
class EstimatingDialogs : public ScriptedDialogService
{
public:
    bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue) override
    {
        Prompts << ACaption + QLatin1Char('|') + APrompt;
        if (Inputs.empty())
            return false;
        AValue = Inputs.front();
        Inputs.pop_front();
        return true;
    }
    std::deque<QString> Inputs;
    QStringList Prompts;
};

// Opens the cell's in-place editor: its line edit, which holds the focus
// (nil when none took it).
inline QLineEdit* OpenCellEditor(TqvcxTreeList* AList, const QModelIndex& ACell)
{
    AList->setCurrentIndex(ACell);
    AList->edit(ACell);
    QApplication::processEvents();
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

// Types AText into an open editor, copies all of it with Ctrl+C and pastes
// it at its end with Ctrl+V, as the user's keys.
inline void CopyAndPasteWithKeys(QLineEdit* ALine, const QString& AText)
{
    ALine->setText(AText);
    ALine->selectAll();
    QTest::keyClick(ALine, Qt::Key_C, Qt::ControlModifier);
    ALine->end(false);
    QTest::keyClick(ALine, Qt::Key_V, Qt::ControlModifier);
}

// The values of the first sheet's column headed ACaption, top down: a
// shared text as its text, a number as written. Cells holding the caption
// itself are headings, not values.
inline QStringList WorkbookColumn(const QString& AFile, const QString& ACaption)
{
    TqvWorkbookPackage package(AFile);
    pugi::xml_document sheet;
    package.Load(sheet, package.Sheets().value(0).Part);
    QStringList shared;
    const QString sst = PackageTargetOfType(package.Relationships(package.WorkbookPart()), "/sharedStrings");
    if (!sst.isEmpty()) {
        pugi::xml_document strings;
        package.Load(strings, sst);
        for (pugi::xml_node si : strings.document_element().children())
            shared << QString::fromUtf8(si.child_value("t"));
    }
    QString column;
    QStringList values;
    for (pugi::xml_node row : sheet.document_element().child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            const QString ref = QString::fromUtf8(c.attribute("r").value());
            const QString letters = ref.left(ref.indexOf(QRegularExpression(QStringLiteral("[0-9]"))));
            const bool text = QString::fromUtf8(c.attribute("t").value()) == QLatin1String("s");
            const QString value = text ? shared.value(QString::fromUtf8(c.child_value("v")).toInt())
                                       : QString::fromUtf8(c.child_value("v"));
            if (text && value == ACaption)
                column = letters;
            else if (!column.isEmpty() && letters == column)
                values << value;
        }
    return values;
}

// The grid printed by the program's print window to the PDF file through a
// printer named "Test PDF Printer" (not the entry that asks for a file),
// and the text of the PDF's pages.
inline QString PrintedByTestPrinter(QWidget* AOwner, TqvcxTreeList* AGrid, const QString& APdf)
{
    const auto oldNames = TPrintEstimatingForm::PrinterNames;
    TPrintEstimatingForm::PrinterNames = [] { return QStringList{QStringLiteral("Test PDF Printer")}; };
    CurrentPrinter()->setOutputFormat(QPrinter::PdfFormat);
    CurrentPrinter()->setOutputFileName(APdf);
    {
        std::unique_ptr<TPrintEstimatingForm> print(TqvForm::Create<TPrintEstimatingForm>(AOwner));
        print->SetTreeList(AGrid);
        print->show();
        QApplication::processEvents();
        print->ComboBox1->setCurrentIndex(print->ComboBox1->findText(QStringLiteral("Test PDF Printer")));
        print->btnPrint->click();
    }
    CurrentPrinter()->setOutputFileName(QString());
    TPrintEstimatingForm::PrinterNames = oldNames;
    QPdfDocument doc;
    EXPECT_EQ(doc.load(APdf), QPdfDocument::Error::None);
    QString text;
    for (int i = 0; i < doc.pageCount(); ++i)
        text += doc.getAllText(i).text() + QLatin1Char('\n');
    return text;
}

class EstimatingFixture : public ::testing::Test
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
            Takeoff = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
        }
        PostChanges();
        Job()->Open(House);
        House->LoadTree();
        Takeoff = House->Items()->ByName(QStringLiteral("Takeoff"));
    }
    // An item of the takeoff with a number Qty (and units) and a Price Each.
    TqvTreeObject* NewItem(const QString& AName, const QString& AQty, const QString& AUnits = QString())
    {
        TqvTreeObject* i = TqvTreeObject::New<TqvItem>(Takeoff, false, QString(), AName);
        TqvProperty* q = i->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), AQty);
        if (!AUnits.isEmpty())
            q->SetUnits(AUnits);
        return i;
    }
    void ShowForm()
    {
        if (!Main) {
            Main = TMainForm::CreateMainForm();
            Main->setWindowState(Qt::WindowNoState);
            Main->resize(1200, 800);
            Form = TqvDockForm::Create<TEstimatingForm>(Main);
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
    TqvcxEstimatingTreeList* Grid() const { return Form->tlEstimating; }
    QStringList Captions() const
    {
        QStringList r;
        for (int i = 0; i < Grid()->ColumnCount(); ++i)
            r << Grid()->Column(i)->Caption;
        return r;
    }
    int ColumnOf(const QString& ACaption) const
    {
        for (int i = 0; i < Grid()->ColumnCount(); ++i)
            if (Grid()->Column(i)->Caption == ACaption)
                return i;
        return -1;
    }
    TqvcxTreeListNode* RowOf(TqvTreeObject* AObject) const { return Grid()->Model()->FindTreeObject(AObject); }
    QString CellText(TqvTreeObject* AObject, const QString& ACaption) const
    {
        return Grid()->Model()->data(Grid()->IndexOfNode(RowOf(AObject), ColumnOf(ACaption))).toString();
    }
    TqvTreeObject* Layouts() const { return RootObject()->Items()->ByName(QStringLiteral("Estimating")); }
    TqvTreeObject* DefaultLayout() const { return Layouts()->Items()->ByName(QStringLiteral("Default")); }

    EstimatingDialogs Dialogs;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Takeoff = nullptr;
    TMainForm* Main = nullptr;
    TEstimatingForm* Form = nullptr;
    ShellTestScope Scope;
};
