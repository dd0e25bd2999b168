// Draw-object hyperlinks: which addresses open, which wait for the user and
// which never open; bookmark and page jumps; the link rectangle.
#include "ScriptedDialogService.h"
#include "model/qvTextProperty.h"
#include "pages/qvBookmark.h"
#include "pages/qvDrawObjectLinks.h"
#include "qvAnnotationTestSupport.h"

#include <QFile>
#include <QUrl>

namespace {

// Takes the place of the plan view: a jump shows up as a page in Shown and a higher count in
// Focused.
class ViewTools : public TakeoffTools
{
public:
    void ShowPageInActivePlanView(TqvObject* APage) override { Shown << APage; }
    void FocusActivePlanView() override { ++Focused; }
    QList<TqvObject*> Shown;
    int Focused = 0;
};

class DrawObjectLinksTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        SetPointerTools(&View);
        // Collects addresses instead of launching them, so an empty Opened proves that nothing was
        // passed on for opening.
        SetHyperlinkOpener([this](const QString& AAddress) { Opened << AAddress; });
        Shape = NewObject<TqvTestShape>({{0, 0}, {10, 10}});
    }
    void TearDown() override
    {
        // The opener captures this fixture, so it must be gone before the fixture is.
        SetHyperlinkOpener(nullptr);
        AnnotationFixture::TearDown();
    }
    // Writes a link setting on the shape as a text property unless the caller names another class,
    // as the rectangle sides do with numbers.
    void Set(const QString& AName, const Value& AValue, TqvClass AClass = TqvTextProperty::StaticClass())
    {
        Shape->Properties()->SetValue(AName, AValue, AClass);
    }

    ViewTools View;
    ScriptedDialogService Dialog;
    QStringList Opened;
    TqvTestShape* Shape = nullptr;
};

}

TEST_F(DrawObjectLinksTest, WebAddressesOpenAndProgramsNever)
{
    // A program and a desktop entry that really exist.
    const QString program = LogFolder.filePath(QStringLiteral("tool"));
    const QString entry = LogFolder.filePath(QStringLiteral("viewer.desktop"));
    const QString document = LogFolder.filePath(QStringLiteral("plan.pdf"));
    for (const QString& f : {program, entry, document}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The name has no extension and the content matches the document's, so the execute permission
    // is what tells this file apart as a program.
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Web and mail addresses open, documents ask first, and programs, desktop entries and the
    // empty address are refused. The same file must get the same answer as a plain path and as a
    // file URL, with or without "localhost" and in either letter case. The setup.EXE path is not
    // created here, so it is judged by its name.
    const std::pair<QString, TqvLinkSafety> cases[] = {
        {QStringLiteral("https://example.com/spec"), lsOpen},
        {QStringLiteral("HTTP://example.com"), lsOpen},
        {QStringLiteral("mailto:office@example.com"), lsOpen},
        {QUrl::fromLocalFile(program).toString(), lsRefuse},
        {program, lsRefuse},
        {entry, lsRefuse},
        {QUrl::fromLocalFile(entry).toString(), lsRefuse},
        {QStringLiteral("C:\\Tools\\setup.EXE"), lsRefuse},
        {document, lsAsk},
        {QUrl::fromLocalFile(document).toString(), lsAsk},
        {QStringLiteral("smb://server/share/plan.pdf"), lsAsk},
        {QStringLiteral("file://localhost/usr/bin/env"), lsRefuse},
        {QStringLiteral("FILE://LocalHost/usr/bin/env"), lsRefuse},
        {QStringLiteral("file://localhost") + program, lsRefuse},
        {QStringLiteral("file://localhost") + document, lsAsk},
        {QString(), lsRefuse},
    };
    // The address is added to the message because otherwise a failure would not tell which row of
    // the table it came from.
    for (const auto& [address, safety] : cases)
        EXPECT_EQ(HyperlinkSafety(address), safety) << address.toStdString();

    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("URL")));
    // A refused address ends quietly: it is neither opened nor offered to the user for
    // confirmation.
    for (const QString& never : QStringList{QUrl::fromLocalFile(program).toString(), entry}) {
        Set(QStringLiteral("HYPERLINKURL"), Value(never));
        DoHyperlink(Shape);
    }
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Dialog.Calls.isEmpty());

    // A web address goes straight to the opener without a question.
    Set(QStringLiteral("HYPERLINKURL"), Value(QStringLiteral("https://example.com/spec")));
    DoHyperlink(Shape);
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.com/spec")});
    EXPECT_TRUE(Dialog.Calls.isEmpty());
}

TEST_F(DrawObjectLinksTest, ADocumentPathWaitsForTheConfirmation)
{
    const QString document = LogFolder.filePath(QStringLiteral("plan.pdf"));
    // Lower case here and "URL" in the test above: the link type is matched without regard to
    // case.
    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("url")));
    Set(QStringLiteral("HYPERLINKURL"), Value(document));
    // The reply has to be in place before the call, since the question is asked and answered
    // inside DoHyperlink.
    Dialog.answer(mrNo);
    DoHyperlink(Shape);
    ASSERT_EQ(Dialog.Calls.size(), 1);
    // The question names the full path, so the user can see what would be opened.
    EXPECT_TRUE(Dialog.Calls[0].Msg.contains(document));
    EXPECT_TRUE(Opened.isEmpty());
    Dialog.answer(mrYes);
    DoHyperlink(Shape);
    // The opener gets the path exactly as stored, not turned into a file URL.
    EXPECT_EQ(Opened, QStringList{document});
}

TEST_F(DrawObjectLinksTest, BookmarkShowsItsPageAtItsLocation)
{
    // Builds Root > Job > Bookmarks > Stairs > Landing, with the target page in the same job and a
    // second page directly under Root.
    auto* job = TqvTreeObject::New<TqvTreeObject>(Root, false, QString(), QStringLiteral("Job"));
    auto* marks = TqvTreeObject::New<TqvTreeObject>(job, false, QString(), QStringLiteral("Bookmarks"));
    auto* stairs = TqvTreeObject::New<TqvTreeObject>(marks, false, QString(), QStringLiteral("Stairs"));
    auto* mark = TqvTreeObject::New<TqvBookmark>(stairs, false, QString(), QStringLiteral("Landing"));
    auto* target = TqvTreeObject::New<TqvPage>(job, false, QString(), QStringLiteral("Level 2"));
    auto* other = TqvTreeObject::New<TqvPage>(Root, false, QString(), QStringLiteral("Level 3"));
    // The bookmark refers to its page by GUID, and its location is four separate number
    // properties.
    mark->Properties()->SetValue(QStringLiteral("Page"), Value(target->GetGUID()), TqvTextProperty::StaticClass());
    const char* location[] = {"LocationLeft", "LocationTop", "LocationRight", "LocationBottom"};
    const double values[] = {15, 25, 315, 425};
    for (int i = 0; i < 4; ++i)
        mark->Properties()->SetValue(QString::fromLatin1(location[i]), Value(values[i]),
                                     TqvNumberProperty::StaticClass());
    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("Bookmark")));
    // A path below the bookmarks folder; the page link is not followed.
    Set(QStringLiteral("HYPERLINKBOOKMARK"), Value(QStringLiteral("Stairs\\Landing")));
    // Points to a different page on purpose: if the page link were followed, Level 3 would show up
    // in Shown.
    Set(QStringLiteral("HYPERLINKPAGE"), Value(other->GetGUID()));
    DoHyperlink(Shape);
    EXPECT_EQ(View.Shown, QList<TqvObject*>{target});
    // The bookmark's four location numbers become the page's zoom rectangle, in the order left,
    // top, right, bottom.
    EXPECT_EQ(target->ZoomRect(), (TFloatRect{15, 25, 315, 425}));
    EXPECT_EQ(View.Focused, 1);
    EXPECT_TRUE(Opened.isEmpty());

    // Without a location the page is shown as it was left.
    View.Shown.clear();
    // A rectangle unlike the bookmark's, so the check below can tell an untouched zoom from one
    // set again.
    target->SetZoomRect(FloatRect(1, 2, 3, 4));
    // Taking away one of the four sides is enough for the whole location to be ignored; the jump
    // to the page still happens.
    ASSERT_TRUE(mark->Properties()->Delete(QStringLiteral("LocationTop")));
    DoHyperlink(Shape);
    EXPECT_EQ(View.Shown, QList<TqvObject*>{target});
    EXPECT_EQ(target->ZoomRect(), FloatRect(1, 2, 3, 4));
}

TEST_F(DrawObjectLinksTest, MissingBookmarkFallsBackToTheLinkedPage)
{
    auto* target = TqvTreeObject::New<TqvPage>(Root, false, QString(), QStringLiteral("Page 2"));
    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("bookmark")));
    // No bookmark of this name exists, so the jump falls through to the page link and takes its
    // zoom from the shape's own link rectangle.
    Set(QStringLiteral("HYPERLINKBOOKMARK"), Value(QStringLiteral("Nowhere")));
    Set(QStringLiteral("HYPERLINKPAGE"), Value(target->GetGUID()));
    const char* sides[] = {"HyperlinkLeft", "HyperlinkTop", "HyperlinkRight", "HyperlinkBottom"};
    // Gives the sides 10, 20, 30 and 40 in turn, hence the left of 10 and the bottom of 40 checked
    // below.
    for (int i = 0; i < 4; ++i)
        Set(QString::fromLatin1(sides[i]), Value(double(10 * (i + 1))), TqvNumberProperty::StaticClass());
    DoHyperlink(Shape);
    EXPECT_EQ(View.Shown, QList<TqvObject*>{target});
    const TFloatRect zoom = target->ZoomRect();
    EXPECT_EQ(zoom.Left, 10);
    EXPECT_EQ(zoom.Bottom, 40);
    EXPECT_TRUE(Opened.isEmpty());

    // Any other type does nothing.
    View.Shown.clear();
    // The page GUID and the rectangle are still set and valid, so it is the type alone that stops
    // the jump.
    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("page")));
    DoHyperlink(Shape);
    EXPECT_TRUE(View.Shown.isEmpty());
}

TEST_F(DrawObjectLinksTest, LinkRectangleNeedsAllFourNumbers)
{
    TFloatRect r;
    const char* sides[] = {"HyperlinkLeft", "HyperlinkTop", "HyperlinkRight", "HyperlinkBottom"};
    // Sets left, top and right to 1, 2 and 3 and leaves the bottom out, which must make the lookup
    // fail as a whole.
    for (int i = 0; i < 3; ++i)
        Set(QString::fromLatin1(sides[i]), Value(double(i + 1)), TqvNumberProperty::StaticClass());
    EXPECT_FALSE(GetHyperlinkRect(Shape, r));
    // The fourth side completes the rectangle, and its fraction must come through without
    // rounding.
    Set(QStringLiteral("HyperlinkBottom"), Value(4.5), TqvNumberProperty::StaticClass());
    ASSERT_TRUE(GetHyperlinkRect(Shape, r));
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Right, 3);
    EXPECT_EQ(r.Bottom, 4.5);
}
