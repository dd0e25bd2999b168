// Tree objects dropped on a real plan view over a page in a temporary folder
// storage: a page or a bookmark makes a hyperlink note, a template with a
// drag-drop action is applied to the section it is dropped on, and drags
// without an active page or from the takeoff summary are refused.
#include "qvSelectToolsTestSupport.h"
#include "pages/qvBookmark.h"
#include "pages/qvNote.h"
#include "workspace/qvPlanViewDrops.h"
#include "shell/forms/qvNavBar.h"
#include "workspace/sidebars/SummaryForm.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {
// These tests turn tree objects into drag data, send drag and drop events straight to the plan
// view's viewport, and check the notes, properties and view state that result. Mime builds the
// data and gives the caller ownership, DragTo sends enter and move and reports whether the move
// was accepted, and DropAt goes through DragTo before it sends the drop. The data must stay alive
// while events that point to it are being handled. The last test takes the longer way and starts
// the drag with mouse events on a tree list.
class PlanViewDropsTest : public SelectToolsFixture
{
protected:
    // The keyboard state is reset first, while the fixture is still up, and the base class then
    // takes the rest down.
    void TearDown() override
    {
        ResetKeyboardState();
        SelectToolsFixture::TearDown();
    }
    // An empty selection stands for the dragged object alone, so Mime(page) encodes a selection of
    // just that page. The source is null unless a test wants the drag to come from a certain
    // widget.
    static std::unique_ptr<QMimeData> Mime(TqvTreeObject* AObject, const QList<TqvTreeObject*>& ASelected = {},
                                           const QObject* ASource = nullptr)
    {
        return std::unique_ptr<QMimeData>(
            EncodeTreeObjectsMime(AObject, ASelected.isEmpty() ? QList<TqvTreeObject*>{AObject} : ASelected, ASource));
    }
    // A drag entering the view and moving to the page point; true when the
    // view takes it.
    bool DragTo(const QMimeData* AData, const TFloatPoint& P)
    {
        // sendEvent delivers directly and returns after handling, so the move goes out even when
        // the view refused the enter. The answer returned is therefore that of the move.
        QDragEnterEvent enter(At(P), Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &enter);
        QDragMoveEvent move(At(P), Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &move);
        return move.isAccepted();
    }
    void DropAt(const QMimeData* AData, const TFloatPoint& P)
    {
        // The answer is ignored on purpose: the drop is sent even after a refused drag, so the
        // tests can show that the drop handler itself changes nothing then.
        DragTo(AData, P);
        QDropEvent drop(QPointF(At(P)), Qt::CopyAction, AData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &drop);
    }
    QList<TqvNote*> Notes(TqvPage* APage) const
    {
        // Collects the page's notes in child order; other kinds of children fail the cast and are
        // left out.
        QList<TqvNote*> r;
        for (int i = 0; i < APage->Items()->Count(); ++i)
            if (auto* n = dynamic_cast<TqvNote*>(APage->Items()->GetItem(i)))
                r << n;
        return r;
    }
    // A template whose drag drop merges its "Color" into the target.
    TqvTreeObject* MergeTemplate(const QString& AName)
    {
        TqvTreeObject* t = TqvTreeObject::New<TqvItem>(Store, false, QString(), AName);
        t->Properties()->SetValue(QStringLiteral("DragDropAction"), Value(QStringLiteral("Merge")));
        // The mark holds the template's own name, so the target's mark tells which template was
        // merged into it last.
        t->Properties()->SetValue(QStringLiteral("Mark"), Value(AName));
        return t;
    }
};

TEST_F(PlanViewDropsTest, MimeDataCarriesTheDraggedAndSelectedObjects)
{
    TqvTreeObject* a = MergeTemplate(QStringLiteral("A"));
    TqvTreeObject* b = MergeTemplate(QStringLiteral("B"));
    // The second object is the dragged one, so the decoder has to keep it apart from the selection
    // and cannot just take the first entry.
    std::unique_ptr<QMimeData> data = Mime(b, {a, b});
    TqvTreeObjectsDrag drag;
    ASSERT_TRUE(DecodeTreeObjectsMime(data.get(), drag));
    EXPECT_EQ(drag.DraggedObject(), b);
    EXPECT_EQ(drag.SelectedObjects(), (QList<TqvTreeObject*>{a, b}));
    EXPECT_FALSE(drag.FromSummary);
    QMimeData text;
    // The text looks like the encoded form but has a plain text type, so it must be refused by its
    // type. The next block is the reverse: the right type with content that is not JSON.
    text.setText(QStringLiteral("{\"dragged\":\"x\"}"));
    EXPECT_FALSE(DecodeTreeObjectsMime(&text, drag));
    QMimeData garbage;
    garbage.setData(cTreeObjectsMimeType, "not json");
    EXPECT_FALSE(DecodeTreeObjectsMime(&garbage, drag));
}

TEST_F(PlanViewDropsTest, DroppedPageMakesABookmarkHyperlinkNoteThatIsStored)
{
    TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(200, 100));
    // The page to be dropped is a second one; the note must appear on Sheet, the page on show, and
    // point to this one.
    TqvPage* other = AddPage(Store, maIntoBottom, QStringLiteral("Second Floor"), &graphic);
    std::unique_ptr<QMimeData> data = Mime(other);
    MoveTo({150, 120});
    EXPECT_TRUE(DragTo(data.get(), {150, 120})) << "a page is taken anywhere on the page";
    // DropAt repeats the enter and move before the drop, so the view sees the same drag arrive
    // twice here.
    DropAt(data.get(), {150, 120});
    const QList<TqvNote*> notes = Notes(Sheet);
    ASSERT_EQ(notes.size(), 1);
    TqvNote* note = notes[0];
    EXPECT_EQ(note->GetName(), QStringLiteral("Second Floor"));
    EXPECT_EQ(note->Properties()->GetValueString(QStringLiteral("Type"), QString()), QStringLiteral("Hyperlink"));
    EXPECT_EQ(note->GetHyperlinkType(), QStringLiteral("Bookmark"));
    // A page is linked by its GUID, unlike a bookmark, which the next test expects to be linked by
    // name.
    EXPECT_EQ(note->Properties()->GetValueString(QStringLiteral("HyperlinkPage"), QString()), other->GetGUID());
    EXPECT_EQ(note->GetText(), QStringLiteral("Second Floor"));
    EXPECT_TRUE(note->GetAutoSize());
    // Stops the test before the first point is read if the note has none.
    ASSERT_GT(note->GetPoints()->Count(), 0);
    EXPECT_NEAR(note->GetPoints()->Items(0)->Point().X, 150, 1e-6);
    EXPECT_NEAR(note->GetPoints()->Items(0)->Point().Y, 120, 1e-6);
    // The drop must also end the drag state, or the view would go on holding the dragged page.
    EXPECT_FALSE(View->ImageDragOverObject.Get());
    // Stored: the note's record is in the storage's files.
    bool stored = false;
    // One file that contains the note's GUID is enough, so the result is gathered over all of
    // them.
    for (const QByteArray& file : StoredFiles())
        stored |= file.contains(note->GetGUID().toUtf8());
    EXPECT_TRUE(stored);
}

TEST_F(PlanViewDropsTest, DroppedBookmarkLinksByNameWithoutAJobFolder)
{
    auto* bookmark = TqvTreeObject::New<TqvBookmark>(Store, false, QString(), QStringLiteral("Stair"));
    bookmark->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Bookmark")));
    // The rest of the test depends on the object counting as a bookmark, so this stops it early if
    // setting the property was not enough.
    ASSERT_TRUE(bookmark->IsType(QStringLiteral("Bookmark")));
    std::unique_ptr<QMimeData> data = Mime(bookmark);
    MoveTo({300, 40});
    EXPECT_TRUE(DragTo(data.get(), {300, 40})) << "a bookmark is taken anywhere on the page";
    // Read between the drag and the drop: while the drag hovers, the view remembers the dragged
    // object and not one lying under the pointer.
    EXPECT_EQ(View->ImageDragOverObject.Get(), bookmark);
    DropAt(data.get(), {300, 40});
    const QList<TqvNote*> notes = Notes(Sheet);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->Properties()->GetValueString(QStringLiteral("HyperlinkBookmark"), QString()),
              QStringLiteral("Stair"));
    EXPECT_EQ(notes[0]->GetText(), QStringLiteral("Stair"));
}

TEST_F(PlanViewDropsTest, TemplateIsRefusedBesideSectionsAndAppliedOnOne)
{
    // Section A covers x from 20 to 70 and B from 200 to 250, both with y from 20 to 70. The point
    // (150, 200) used first is therefore outside both, and (225, 45) is the middle of B.
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50), QStringLiteral("A"));
    TqvAreaSection* b = NewSection(Floors, Square(200, 20, 50), QStringLiteral("B"));
    TqvTreeObject* t = MergeTemplate(QStringLiteral("Paint"));
    std::unique_ptr<QMimeData> data = Mime(t);
    EXPECT_FALSE(DragTo(data.get(), {150, 200}));
    EXPECT_FALSE(View->ImageDragOverObject.Get());
    EXPECT_FALSE(View->HighlightedObject());
    // Sent although the drag was refused. Both sections must come out without the property, not
    // merely with an empty one.
    DropAt(data.get(), {150, 200});
    EXPECT_FALSE(a->Properties()->ByName(QStringLiteral("Mark")));
    EXPECT_FALSE(b->Properties()->ByName(QStringLiteral("Mark")));

    EXPECT_TRUE(DragTo(data.get(), {225, 45}));
    // The view keeps two things apart: the section to be changed is highlighted, while the dragged
    // template is the drag-over object.
    EXPECT_EQ(View->HighlightedObject(), b);
    EXPECT_EQ(View->ImageDragOverObject.Get(), t);
    DropAt(data.get(), {225, 45});
    EXPECT_EQ(b->Properties()->GetValueString(QStringLiteral("Mark"), QString()), QStringLiteral("Paint"));
    EXPECT_FALSE(a->Properties()->ByName(QStringLiteral("Mark")));
    // A drop that applies a template also selects its target, and no other section here.
    EXPECT_TRUE(b->GetSelected());
    EXPECT_FALSE(a->GetSelected());
}

TEST_F(PlanViewDropsTest, EverySelectedTemplateIsAppliedAndAnInvalidTypeAsks)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50), QStringLiteral("A"));
    TqvTreeObject* first = MergeTemplate(QStringLiteral("First"));
    TqvTreeObject* second = MergeTemplate(QStringLiteral("Second"));
    // Found on the second template alone, so its arrival on the section proves that more than the
    // dragged object was applied.
    second->Properties()->SetValue(QStringLiteral("Extra"), Value(QStringLiteral("yes")));
    TqvTreeObject* broken = MergeTemplate(QStringLiteral("Broken"));
    broken->SetType(QStringLiteral("No Such Type"));
    // Found on the broken template alone, so its absence afterwards shows that the object was
    // skipped.
    broken->Properties()->SetValue(QStringLiteral("Other"), Value(QStringLiteral("yes")));
    // The answer has to be set up before the drop, because the question comes while the drop is
    // being handled.
    Dialogs->answer(mrNo);
    std::unique_ptr<QMimeData> data = Mime(first, {first, second, broken});
    DropAt(data.get(), {40, 40});
    // The templates are applied in selection order, each overwriting the mark: First, then Second.
    // Had the broken one been applied too, the mark would read Broken.
    EXPECT_EQ(a->Properties()->GetValueString(QStringLiteral("Mark"), QString()), QStringLiteral("Second"));
    EXPECT_EQ(a->Properties()->GetValueString(QStringLiteral("Extra"), QString()), QStringLiteral("yes"));
    // Three objects are dropped but one question is asked, so the two valid ones went through
    // without it.
    ASSERT_EQ(Dialogs->Calls.size(), 1);
    EXPECT_EQ(Dialogs->Calls[0].Msg, QStringLiteral("Item does not have a valid type.\nDo you want to continue?"));
    EXPECT_EQ(Dialogs->Calls[0].Type, mtWarning);
    EXPECT_FALSE(a->Properties()->ByName(QStringLiteral("Other"))) << "No skips that object";
}

TEST_F(PlanViewDropsTest, DragsFromTheSummaryOrWithoutAnActivePageAreRefused)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50), QStringLiteral("A"));
    TqvTreeObject* t = MergeTemplate(QStringLiteral("Paint"));
    auto* bookmark = TqvTreeObject::New<TqvBookmark>(Store, false, QString(), QStringLiteral("Stair"));
    bookmark->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Bookmark")));
    QWidget host;
    auto* bar = new TqvNavBar(&host);
    TSummaryForm* summary = TqvDockForm::Create<TSummaryForm>(bar);
    for (TqvTreeObject* o : {t, static_cast<TqvTreeObject*>(bookmark)}) {
        // The summary's own tree list is given as the source; this is what makes the drag count as
        // coming from the summary.
        std::unique_ptr<QMimeData> data = Mime(o, {o}, summary->findChild<TqvcxTreeList*>());
        // The first point lies on section A, where the template would normally be taken; the
        // second is bare page, where the bookmark would be. The refusals therefore come from the
        // source and not from the place.
        for (const TFloatPoint& p : {TFloatPoint{40, 40}, TFloatPoint{300, 200}}) {
            EXPECT_FALSE(DragTo(data.get(), p));
            DropAt(data.get(), p);
        }
    }
    EXPECT_TRUE(Notes(Sheet).isEmpty());
    EXPECT_FALSE(a->Properties()->ByName(QStringLiteral("Mark")));

    // Without an active page.
    SetFActivePage(nullptr);
    // Both the active page and the active image form are cleared, and the assert below confirms
    // that no page is left active before the drag is tried.
    SetFActiveImageForm(nullptr);
    ASSERT_FALSE(ActivePage());
    // Encoded again without a source, so the summary rule cannot be what refuses this drag.
    std::unique_ptr<QMimeData> data = Mime(bookmark);
    EXPECT_FALSE(DragTo(data.get(), {40, 40}));
    DropAt(data.get(), {40, 40});
    EXPECT_TRUE(Notes(Sheet).isEmpty());
}

TEST_F(PlanViewDropsTest, DropHintNamesWhatTheDropDoes)
{
    auto* bookmark = TqvTreeObject::New<TqvBookmark>(Store, false, QString(), QStringLiteral("Stair"));
    bookmark->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Bookmark")));
    std::unique_ptr<QMimeData> data = Mime(bookmark);
    MoveTo({100, 100});
    View->MyRefresh();
    // A copy is taken because the buffer is drawn again for the second picture; the comparison
    // needs both states.
    const QImage before = View->Buffer()->copy();
    ASSERT_TRUE(DragTo(data.get(), {100, 100}));
    View->MyRefresh();
    const QImage during = View->Buffer()->copy();
    // The hint box starts 20 pixels right of and below the pointer.
    const QPoint p = At({100, 100});
    // Starts 3 pixels before the hint's corner, so its edge is included, and covers 60 by 14
    // pixels: offsets 17 to 76 across and 17 to 30 down from the pointer.
    const QRect box(p + QPoint(17, 17), QSize(60, 14));
    bool changed = false, blue = false;
    // QRect's right and bottom are the last pixels inside the rectangle, so the loops run up to
    // and including them.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            changed |= before.pixel(x, y) != during.pixel(x, y);
            const QColor c(during.pixel(x, y));
            // A range and not one exact colour, so smoothed letter edges may differ: blue above
            // 150 with red and green below 100.
            blue |= c.blue() > 150 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_TRUE(changed);
    EXPECT_TRUE(blue) << "the text is blue";
    // Leaving clears it.
    QDragLeaveEvent leave;
    QApplication::sendEvent(Viewport(), &leave);
    EXPECT_FALSE(View->ImageDragOverObject.Get());
}

TEST_F(PlanViewDropsTest, ANodeDraggedOutOfATreeListDropsOnTheView)
{
    TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(200, 100));
    TqvPage* other = AddPage(Store, maIntoBottom, QStringLiteral("Second Floor"), &graphic);
    // A tree list over the view's top-left corner, in the same window.
    uint32_t tick = 1000;
    auto* list = new TqvcxTreeList(View);
    // The list reads its time from this counter, so the test can let time pass without waiting.
    // The lambda refers to a local, which is why the list is deleted at the end of the test,
    // before the counter goes.
    list->TickCount = [&tick] { return tick; };
    list->AddColumn(QStringLiteral("Name"));
    list->AddObjectNode(nullptr, other);
    list->setGeometry(0, 0, 150, 120);
    list->show();
    list->raise();
    // Lets the list be laid out and shown before row rectangles and the widget under a point are
    // asked for.
    QApplication::processEvents();
    TqvcxTreeListNode* node = list->Model()->FindTreeObject(other);
    ASSERT_TRUE(node);
    QWidget* lv = list->viewport();
    auto mouse = [lv](QEvent::Type AType, const QPoint& AGlobal, Qt::MouseButtons AHeld) {
        // The event carries the local and the global position. The local one may lie outside the
        // list: a real held button also keeps sending moves to the widget where it was pressed.
        const QPoint p = lv->mapFromGlobal(AGlobal);
        // Qt's convention: a move names no button of its own and reports the held ones separately;
        // a press or release names the button. The release is sent with nothing held any more.
        QMouseEvent e(AType, QPointF(p), QPointF(AGlobal), AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      AHeld, Qt::NoModifier);
        QApplication::sendEvent(lv, &e);
    };
    const QPoint start = lv->mapToGlobal(list->NodeRowRect(node).center());
    const QPoint target = Viewport()->mapToGlobal(At({300, 200}));
    // The list covers a 150 by 120 corner of the view, so this makes sure that the target is not
    // hidden beneath it.
    ASSERT_EQ(QApplication::widgetAt(target), Viewport());
    MoveTo({300, 200});
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Moves the list's clock from 1000 to 1600 between the press and the first move.
    tick += 600;
    // Five pixels beyond Qt's drag distance, so the move counts as a drag and not as a shaky
    // click.
    mouse(QEvent::MouseMove, start + QPoint(0, QApplication::startDragDistance() + 5), Qt::LeftButton);
    ASSERT_TRUE(list->Dragging());
    mouse(QEvent::MouseMove, target, Qt::LeftButton);
    // The mouse events went to the list, yet the view must know the dragged page: the list passes
    // the drag on to what lies under the pointer.
    EXPECT_EQ(View->ImageDragOverObject.Get(), other);
    mouse(QEvent::MouseButtonRelease, target, Qt::NoButton);
    EXPECT_FALSE(list->Dragging());
    const QList<TqvNote*> notes = Notes(Sheet);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->Properties()->GetValueString(QStringLiteral("HyperlinkPage"), QString()), other->GetGUID());
    delete list;
}
}
