/*
 * Puts a select-tool test on a live plan view and lets it act through mouse events and read back
 * what came of them. SetUp builds the storage, page and area item with undo recording off, then
 * shows the page and makes its window active, since the later focus call depends on that. The
 * mouse helpers take page points and turn them into viewport pixels through At, so tests stay in
 * page coordinates. Results are read from the recorders, the menu, the draw list or the stored
 * files. TearDown takes the shared global hooks away again, so the next test starts without them.
 */
#pragma once
// The select-tool, popup-menu and plan-view dialog tests: a real plan view at
// scale 1 over a 400 x 300 page scaled 10 px/ft in a temporary folder
// storage, with an area item, the action log, scripted message dialogs and a
// recorder of the property dialogs asked for.
#include "RecordingServices.h"
#include "model/qvChangeGroupSteps.h"
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "model/qvChangeGroups.h"
#include "model/qvNumberProperty.h"
#include "model/qvServices.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvLinear.h"
#include "pages/qvSections.h"
#include "qvEntryDialogTestSupport.h"
#include "qvPlanViewTestSupport.h"
#include "shell/qvKeyRouting.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"
#include "workspace/qvPlanViewMenu.h"
#include "workspace/tools/qvMaNone.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMenu>

// Answers true at once without showing a dialog, so code that asks for properties carries on as if
// the user had confirmed. Edited and Pages grow together: entry i of both belongs to the same
// request. The object pointers are not owned and are only good while the test's tree lives.
class EditRecorder : public IqvPropertyEditing
{
public:
    bool EditProperties(TqvObject* AItem, const QString& APage) override
    {
        Edited << AItem;
        Pages << APage;
        return true;
    }
    QList<TqvObject*> Edited;
    QStringList Pages;
};

class SelectToolsFixture : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        InstallKeyRouting();
        SetAutomationEvents(&Events);
        Dialogs = std::make_unique<ScriptedDialogService>();
        SetPropertyEditing(&Edits);
        ResetChangeGroups();
        Store = NewFolderStorage(Data.filePath(QStringLiteral("store")));
        SetRootObject(Store);
        TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(400, 300));
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            Sheet = AddPage(Store, maIntoBottom, QStringLiteral("Sheet"), &graphic);
            Sheet->SetScaleX(10);
            Sheet->SetScaleUnits(QStringLiteral("FT"));
            Floors = TqvTreeObject::New<TqvArea>(Store, false, QString(), QStringLiteral("Floors"));
            Store->SaveTree();
        });
        View->SetPage(Sheet);
        SetFActiveImageForm(View);
        View->Image()->SetScaleAt(1, QPointF(0, 0), TFloatPoint{0, 0});
        View->activateWindow();
        // Keyboard focus only takes effect in an active window, so the wait comes before setFocus.
        // If the window never becomes active, the assertion ends SetUp here and Menu stays null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(View->window()));
        Viewport()->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(ActivePage(), Sheet);
        Menu = PlanViewMenuOf(View);
        ASSERT_NE(Menu, nullptr);
    }
    void TearDown() override
    {
        ResetMouseActions();
        ResetChangeGroups();
        // The global root pointer is dropped before the storage is deleted, so nothing reached
        // through it can touch a half-destroyed tree.
        SetRootObject(nullptr);
        // Freeing the test's tree is no change to record.
        LockChanges(true);
        delete Store;
        LockChanges(false);
        Store = nullptr;
        SetPropertyEditing(nullptr);
        SetAutomationEvents(nullptr);
        Dialogs.reset();
        PlanViewFixture::TearDown();
    }

    // Rounds to whole pixels, because mouse events are sent at integer positions. A page point
    // that maps to a fraction can therefore be hit up to half a pixel off.
    QPoint At(const TFloatPoint& P) const { return View->PageToView(P).toPoint(); }
    void MoveTo(const TFloatPoint& P, Qt::MouseButtons AHeld = Qt::NoButton) { Move(At(P), AHeld); }
    void ClickAt(const TFloatPoint& P) { Click(At(P)); }
    // Follows Qt's own order for a double click: press, release, double-click event, release. The
    // tool thus sees a complete single click first.
    void DoubleClickAt(const TFloatPoint& P)
    {
        Click(At(P));
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, At(P), Qt::LeftButton);
        Release(Qt::LeftButton, At(P));
    }
    // A left drag from A to B in page pixels.
    void Drag(const TFloatPoint& A, const TFloatPoint& B, Qt::KeyboardModifiers AAtRelease = Qt::NoModifier)
    {
        MoveTo(A);
        Press(Qt::LeftButton, At(A));
        MoveTo(B, Qt::LeftButton);
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(At(B)), QPointF(Viewport()->mapToGlobal(At(B))),
                      Qt::LeftButton, Qt::NoButton, AAtRelease);
        QApplication::sendEvent(Viewport(), &e);
    }
    // A right click: the menu's tag is what the press hit.
    void RightClickAt(const TFloatPoint& P)
    {
        MoveTo(P);
        Press(Qt::RightButton, At(P));
        Release(Qt::RightButton, At(P));
        Menu->Menu()->hide();
    }
    // Appends the points in the given order to a new object of AItem on the sheet. Undo recording
    // is off, so a test that counts undo steps sees its own commands only.
    template <class T = TqvAreaSection>
    T* NewSection(TqvTreeObject* AItem, const TArrayOfFloatPoint& APoints, const QString& AName = "Section")
    {
        T* s = nullptr;
        WithoutUndo([&] {
            s = TqvDrawObject::NewOnPage<T>(AItem, Sheet, AName);
            for (const auto& p : APoints)
                s->GetPoints()->New()->SetPoint(p);
        });
        return s;
    }
    TqvTreeObject* NewItem(TqvClass AClass, const QString& AName)
    {
        return TqvTreeObject::New(AClass, Store, false, QString(), AName);
    }
    // Four corners starting at the top left, with the first not repeated at the end. Square(10,
    // 20, 30) gives (10,20), (40,20), (40,50), (10,50).
    static TArrayOfFloatPoint Square(double ALeft, double ATop, double ASize)
    {
        return {{ALeft, ATop}, {ALeft + ASize, ATop}, {ALeft + ASize, ATop + ASize}, {ALeft, ATop + ASize}};
    }
    static std::vector<TFloatPoint> PointsOf(TqvDrawObject* AObject)
    {
        std::vector<TFloatPoint> r;
        for (int i = 0; i < AObject->GetPoints()->Count(); ++i)
            r.push_back(AObject->GetPoints()->Items(i)->Point());
        return r;
    }
    TqvDrawObjectList* List() const { return Sheet->GetDrawList(); }
    // Every Data.xml of the storage by path, as stored.
    QMap<QString, QByteArray> StoredFiles() const
    {
        QMap<QString, QByteArray> r;
        QDirIterator it(Data.filePath(QStringLiteral("store")), {QStringLiteral("Data.xml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                r.insert(f.fileName(), f.readAll());
        }
        return r;
    }
    // Menu captions that show after opening on the tag.
    QStringList VisibleItems(TqvObject* ATag)
    {
        Menu->SetTagObject(ATag);
        Menu->Prepare();
        QStringList r;
        // The items of the sub-menus ("Order", "Send Data") come last.
        for (int i = 0; i < TqvPlanViewMenu::miBringToFront; ++i) {
            QAction* a = Menu->Item(TqvPlanViewMenu::TItem(i));
            if (a->isVisible() && !a->isSeparator())
                r << a->objectName();
        }
        return r;
    }

    TempDataDir Data;
    AutomationEventRecorder Events;
    std::unique_ptr<ScriptedDialogService> Dialogs;
    EditRecorder Edits;
    TqvFolderStorage* Store = nullptr;
    TqvPage* Sheet = nullptr;
    TqvTreeObject* Floors = nullptr;
    TqvPlanViewMenu* Menu = nullptr;
};
