// Undo of the Takeoff tab's commands on a job in a real folder storage: each
// command runs on a page with an object, the undo entry names it, Undo puts
// the tree, the picture in memory and every stored file back byte for byte,
// and doing the command again gives what doing it once gave.
#include "qvJobStateSupport.h"
#include "qvTakeoffTestSupport.h"
#include "WhenModal.h"
#include "PropertiesDialogDriver.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "pages/qvDimension.h"
#include "pages/qvDrawList.h"
#include "model/qvImageProperty.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>

namespace {

class UndoCommandsTest : public TakeoffFixture
{
protected:
    // A picture no turn or flip leaves as it was.
    static QImage Lopsided(int AWidth, int AHeight)
    {
        QImage i = Filled(AWidth, AHeight);
        QPainter p(&i);
        p.fillRect(QRect(0, 0, AWidth / 3, AHeight / 4), QColor(200, 30, 30));
        p.fillRect(QRect(AWidth / 2, AHeight / 2, AWidth / 5, AHeight / 3), QColor(20, 90, 200));
        return i;
    }
    TqvPage* LopsidedPage()
    {
        TqvPage* page = ShowPage(200, 300, 0);
        TqvRasterGraphic graphic(TdxPNGImageClass(), Lopsided(200, 300));
        NewChangeGroup(QStringLiteral("Picture"));
        dynamic_cast<TqvImageProperty*>(page->Properties()->ByNameFlat(QStringLiteral("IMAGE")))->SetImage(&graphic);
        auto* mark = TqvDrawObject::NewOnPage<TqvDimension>(page, page, QStringLiteral("Mark"));
        mark->GetPoints()->New()->SetPoint({10, 20});
        mark->GetPoints()->New()->SetPoint({100, 50});
        PostChanges();
        page->ClearImageBuffers();
        ReloadAllWithPage(page);
        QApplication::processEvents();
        return page;
    }
    struct State
    {
        QString Tree;
        QMap<QString, QByteArray> Files;
        QImage Picture;
    };
    State Now(TqvPage* APage) const
    {
        PostChanges();
        std::shared_ptr<TqvGraphic> g = APage->GetImage();
        if (!g) {
            APage->LoadImageBuffers();
            g = APage->GetImage();
        }
        return State{TreeText(House), StoredFileDigests(Shell.Data.path()),
                     g ? g->ToImage().convertToFormat(QImage::Format_RGB32) : QImage()};
    }
    static void ExpectSame(const State& AWant, const State& AGot)
    {
        ExpectSameTree(AWant.Tree, AGot.Tree);
        ExpectSameFiles(AWant.Files, AGot.Files);
        EXPECT_EQ(AGot.Picture.size(), AWant.Picture.size());
        EXPECT_TRUE(AGot.Picture == AWant.Picture);
    }
    static QString UndoCaption()
    {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    }
};

TEST_F(UndoCommandsTest, EachCommandIsUndoneWithItsPictureAndRedoneTheSame)
{
    OpenJob();
    struct Case
    {
        const char* name;
        QString group;
        std::function<void()> run;
    };
    auto button = [this](QAction* TTakeoffForm::*AButton) {
        return [this, AButton] { ClickButton(Form->*AButton); };
    };
    const Case cases[] = {
        {"rotate left", QStringLiteral("Rotate Page Left"), button(&TTakeoffForm::btnRotateLeft)},
        {"rotate right", QStringLiteral("Rotate Page Right"), button(&TTakeoffForm::btnRotateRight)},
        {"rotate 180", QStringLiteral("Rotate Page 180"), button(&TTakeoffForm::btnRotate180)},
        {"flip horizontally", QStringLiteral("Flip Page Horizontally"), button(&TTakeoffForm::btnFlipHorizontally)},
        {"flip vertically", QStringLiteral("Flip Page Vertically"), button(&TTakeoffForm::btnFlipVertically)},
        {"invert", QStringLiteral("Invert"), button(&TTakeoffForm::btnInvert)},
        // Hiding makes the "Visible" property the dimension did not have.
        {"hide dimensions", Form->btnHideDimensions->text(), button(&TTakeoffForm::btnHideDimensions)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqvPage* page = LopsidedPage();
        const State before = Now(page);
        c.run();
        const State once = Now(page);
        ASSERT_TRUE(once.Tree != before.Tree || !(once.Picture == before.Picture));
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + c.group);

        // The window's Undo button, which holds the windows' messages back
        // and refreshes them once at the end.
        Main->TabButtons()->UndoButton()->click();
        QApplication::processEvents();
        // The plan view shows the picture as it was, before anything reads
        // the page again.
        EXPECT_EQ(View->Image()->BitmapSize(), before.Picture.size());
        EXPECT_TRUE(View->Page() && View->Page()->GetImage()
                    && View->Page()->GetImage()->ToImage().convertToFormat(QImage::Format_RGB32) == before.Picture);
        EXPECT_EQ(QSize(page->ImageWidth(), page->ImageHeight()), before.Picture.size());
        ExpectSame(before, Now(page));

        c.run();
        ExpectSame(once, Now(page));
        CancelChanges();
    }
}

TEST_F(UndoCommandsTest, ANewTakeoffItemWithItsSetUpIsOneUndoStep)
{
    OpenJob();
    TqvPage* page = ShowPage(1000, 1000, 10);
    // The program's properties dialog: the name typed into it is part of
    // making the item.
    InstallPropertyEditing();
    struct Case
    {
        const char* name;
        QAction* TTakeoffForm::*command;
        QString group;
    };
    const Case cases[] = {
        {"area", &TTakeoffForm::btnNewArea, QStringLiteral("New Area")},
        {"linear", &TTakeoffForm::btnNewLinear, QStringLiteral("New Linear")},
        {"segment", &TTakeoffForm::btnNewSegment, QStringLiteral("New Segment")},
        {"count", &TTakeoffForm::btnNewCount, QStringLiteral("New Count")},
    };
    // Makes the item, names it in the dialog and records three points; the
    // item's class, name, type and points.
    auto make = [this](const Case& c) {
        whenModal([](QWidget* w) {
            auto* f = dynamic_cast<TPropertiesForm*>(w);
            ASSERT_TRUE(f);
            EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Name"), QStringLiteral("Typed Name")));
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        const int before = TakeoffFolder() ? TakeoffFolder()->Items()->Count() : 0;
        ClickButton(Form->*c.command);
        EXPECT_NE(Recording(), nullptr);
        Enter();
        MoveTo({5, 5});
        for (const TFloatPoint& p : {TFloatPoint{100, 100}, TFloatPoint{300, 100}, TFloatPoint{300, 250}})
            Click(p);
        DoubleClickAt({300, 250});
        EXPECT_EQ(Recording(), nullptr);
        if (!TakeoffFolder() || TakeoffFolder()->Items()->Count() != before + 1)
            return QString();
        TqvTreeObject* item = TakeoffFolder()->Items()->GetItem(before);
        QString text = QString::fromLatin1(item->ClassType()->ClassName) + QLatin1Char('|') + item->GetName() +
                       QLatin1Char('|') + item->ItemType();
        for (int i = 0; i < item->Items()->Count(); ++i)
            if (auto* section = dynamic_cast<TqvSection*>(item->Items()->GetItem(i)))
                for (int j = 0; j < section->GetPoints()->Count(); ++j) {
                    const TFloatPoint p = section->GetPoints()->Items(j)->Point();
                    text += QStringLiteral("|%1,%2").arg(p.X).arg(p.Y);
                }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State before = Now(page);
        const QString once = make(c);
        EXPECT_TRUE(once.contains(QStringLiteral("|Typed Name|"))) << once.toStdString();
        // The recorded section is a step of its own; the item with its name
        // is the one before it, and nothing lies between them.
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo New Section"));
        CancelChanges();
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + c.group);
        CancelChanges();
        ExpectSame(before, Now(page));
        EXPECT_EQ(make(c), once);
    }
}

} // namespace
