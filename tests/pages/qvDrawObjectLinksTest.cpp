// Draw-object hyperlinks: which addresses open, which wait for the user and
// which never open; bookmark and page jumps; the link rectangle.
#include "ScriptedDialogService.h"
#include "model/qvTextProperty.h"
#include "pages/qvDrawObjectLinks.h"
#include "qvAnnotationTestSupport.h"

#include <QFile>
#include <QUrl>

namespace {

class ViewTools : public TakeoffTools
{
public:
    void ShowPageInActivePlanView(TqvObject* APage) override { Shown << APage; }
    QList<TqvObject*> Shown;
};

class DrawObjectLinksTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        SetPointerTools(&View);
        SetHyperlinkOpener([this](const QString& AAddress) { Opened << AAddress; });
        Shape = NewObject<TqvTestShape>({{0, 0}, {10, 10}});
    }
    void TearDown() override
    {
        SetHyperlinkOpener(nullptr);
        AnnotationFixture::TearDown();
    }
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
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
        {QString(), lsRefuse},
    };
    for (const auto& [address, safety] : cases)
        EXPECT_EQ(HyperlinkSafety(address), safety) << address.toStdString();

    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("URL")));
    for (const QString& never : QStringList{QUrl::fromLocalFile(program).toString(), entry}) {
        Set(QStringLiteral("HYPERLINKURL"), Value(never));
        DoHyperlink(Shape);
    }
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Dialog.Calls.isEmpty());

    Set(QStringLiteral("HYPERLINKURL"), Value(QStringLiteral("https://example.com/spec")));
    DoHyperlink(Shape);
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.com/spec")});
    EXPECT_TRUE(Dialog.Calls.isEmpty());
}

TEST_F(DrawObjectLinksTest, ADocumentPathWaitsForTheConfirmation)
{
    const QString document = LogFolder.filePath(QStringLiteral("plan.pdf"));
    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("url")));
    Set(QStringLiteral("HYPERLINKURL"), Value(document));
    Dialog.answer(mrNo);
    DoHyperlink(Shape);
    ASSERT_EQ(Dialog.Calls.size(), 1);
    EXPECT_TRUE(Dialog.Calls[0].Msg.contains(document));
    EXPECT_TRUE(Opened.isEmpty());
    Dialog.answer(mrYes);
    DoHyperlink(Shape);
    EXPECT_EQ(Opened, QStringList{document});
}

TEST_F(DrawObjectLinksTest, MissingBookmarkFallsBackToTheLinkedPage)
{
    auto* target = TqvTreeObject::New<TqvPage>(Root, false, QString(), QStringLiteral("Page 2"));
    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("bookmark")));
    Set(QStringLiteral("HYPERLINKBOOKMARK"), Value(QStringLiteral("Nowhere")));
    Set(QStringLiteral("HYPERLINKPAGE"), Value(target->GetGUID()));
    const char* sides[] = {"HyperlinkLeft", "HyperlinkTop", "HyperlinkRight", "HyperlinkBottom"};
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
    Set(QStringLiteral("HyperlinkType"), Value(QStringLiteral("page")));
    DoHyperlink(Shape);
    EXPECT_TRUE(View.Shown.isEmpty());
}

TEST_F(DrawObjectLinksTest, LinkRectangleNeedsAllFourNumbers)
{
    TFloatRect r;
    const char* sides[] = {"HyperlinkLeft", "HyperlinkTop", "HyperlinkRight", "HyperlinkBottom"};
    for (int i = 0; i < 3; ++i)
        Set(QString::fromLatin1(sides[i]), Value(double(i + 1)), TqvNumberProperty::StaticClass());
    EXPECT_FALSE(GetHyperlinkRect(Shape, r));
    Set(QStringLiteral("HyperlinkBottom"), Value(4.5), TqvNumberProperty::StaticClass());
    ASSERT_TRUE(GetHyperlinkRect(Shape, r));
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Top, 2);
    EXPECT_EQ(r.Right, 3);
    EXPECT_EQ(r.Bottom, 4.5);
}
