// A job just imported from an archive or made by the New Job wizard opens in
// the program's own Takeoff tab on its first page: the plan view shows that
// page and the status bar's path panel names it, not a page of the job open
// before.
#include "JobDialogFixture.h"
#include "StoredPages.h"
#include "WhenModal.h"
#include "jobs/ImportVorneJobUnit.h"
#include "jobs/NewJobUnit.h"
#include "jobs/qvArchiveImports.h"
#include "model/qvServices.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvPageControl.h"
#include "shell/forms/qvStatusBar.h"
#include "shell/qvKeyRouting.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/qvJobArchive.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvPointerToolsService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace qvOpenedJobPageTest {

class OpenedJobPageTest : public JobDialogFixture
{
protected:
    void SetUp() override
    {
        JobDialogFixture::SetUp();
        InstallPointerTools();
        InstallPlanViews();
        InstallKeyRouting();
        InstallTakeoffImageTabs();
        InstallArchiveImports();
        ResetMouseActions();
        Main = TMainForm::CreateMainForm();
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(1400, 900);
        Form = TqvDockForm::Create<TTakeoffForm>(Main);
        Main->show();
        Form->show();
        QApplication::processEvents();
        View = TTakeoffForm::ImageFormOf(Form->ImageTabs->ActivePage());
        ASSERT_TRUE(View);
        SetFActiveImageForm(View);
        // The job open before: its page is shown and named in the status bar.
        Previous = AddJobWithPage(QStringLiteral("Previous"), QStringLiteral("Old Sheet"));
        Job()->Open(Previous);
        View->SetPage(FirstPage(Previous));
        QApplication::processEvents();
        ASSERT_EQ(PathPanel(), FirstPage(Previous)->FullPath());
        ResetChangeGroups();
    }
    void TearDown() override
    {
        if (Job() && Job()->LinkedObject())
            Job()->Close();
        ResetMouseActions();
        delete Main;
        MainForm = nullptr;
        SetFActiveImageForm(nullptr);
        SetFActivePage(nullptr);
        SetNewImageTabHook(nullptr);
        SetJobArchiveImport(nullptr);
        JobDialogFixture::TearDown();
    }

    TqvTreeObject* AddJobWithPage(const QString& AName, const QString& APage)
    {
        TqvTreeObject* job = AddJob(Jobs, AName);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(qRgb(200, 10, 10));
        TqvRasterGraphic plan(TdxPNGImageClass(), image);
        WithoutUndo([&] { AddPage(job->Items()->ByName(QStringLiteral("Pages")), maIntoBottom, APage, &plan); });
        Root()->SaveTree();
        return job;
    }
    static TqvPage* FirstPage(TqvTreeObject* AJob)
    {
        TqvTreeObject* pages = AJob ? AJob->Items()->ByName(QStringLiteral("Pages")) : nullptr;
        return pages && pages->Items()->Count() > 0 ? dynamic_cast<TqvPage*>(pages->Items()->GetItem(0)) : nullptr;
    }
    // The Takeoff tab's shown plan view (a job's close may free the views).
    TImageForm* ShownView() const { return TTakeoffForm::ImageFormOf(Form->ImageTabs->ActivePage()); }
    QString PathPanel() const { return Form->StatusBar->Panel(TTakeoffForm::spPath)->text(); }

    TMainForm* Main = nullptr;
    TTakeoffForm* Form = nullptr;
    QPointer<TImageForm> View;
    TqvTreeObject* Previous = nullptr;

public:
    // The ways a job is made and opened, as the table below runs them.
    // Imports an archive of a job "Source" (one page, "Level 1") as "Imported".
    void ImportArchive()
    {
        TqvTreeObject* source = AddJobWithPage(QStringLiteral("Source"), QStringLiteral("Level 1"));
        const QString archive = QDir(Disk.path()).filePath(QStringLiteral("Source.VorneJob"));
        WriteJobArchive(source, archive);
        whenModal([](QWidget* w) {
            auto* f = dynamic_cast<TImportVorneJobForm*>(w);
            ASSERT_NE(f, nullptr);
            f->cmbJobLocations->setCurrentIndex(f->cmbJobLocations->findText(QStringLiteral("Local")));
            f->Edit1->setText(QStringLiteral("Imported"));
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        EXPECT_TRUE(TImportVorneJobForm::Execute(archive));
    }
    // Runs the New Job wizard for "Made" over a folder of one plan file "Level 1".
    void MakeNewJob()
    {
        const QString plans = QDir(Disk.path()).filePath(QStringLiteral("Plans"));
        ASSERT_FALSE(WriteTiffOfSize(QDir(plans).filePath(QStringLiteral("Level 1.tif")), QSize(40, 30)).isEmpty());
        TNewJobForm form(nullptr, plans);
        form.restart();
        form.JobNumber->setText(QStringLiteral("Made"));
        form.next();
        while (form.currentId() == TNewJobForm::wpInputProperties)
            form.next();
        ASSERT_EQ(form.currentId(), TNewJobForm::wpImageFiles);
        ASSERT_EQ(form.SelectFiles->RzCheckTree1->CheckedFiles().size(), 1);
        while (form.currentId() != TNewJobForm::wpReady)
            form.next();
        form.show();
        form.next(); // Finish
        QElapsedTimer t;
        t.start();
        while (form.result() == 0 && form.isVisible() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(form.result(), int(QDialog::Accepted)) << "the wizard's run did not end";
    }
};

TEST_F(OpenedJobPageTest, TheNewJobShowsItsFirstPageAndTheStatusBarNamesIt)
{
    struct Case {
        const char* Name;
        void (OpenedJobPageTest::*Run)();
        const char* Job;
    };
    const Case cases[] = {{"archive import", &OpenedJobPageTest::ImportArchive, "Imported"},
                          {"New Job wizard's Finish", &OpenedJobPageTest::MakeNewJob, "Made"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (Job()->LinkedObject() != Previous) {
            // The view of the other job's page closes; the tab makes another.
            Job()->Open(Previous);
            QApplication::processEvents();
            PointerTools()->ShowPageInActivePlanView(FirstPage(Previous));
        }
        ASSERT_EQ(PathPanel(), FirstPage(Previous)->FullPath());
        (this->*c.Run)();
        QApplication::processEvents();
        TqvTreeObject* made = Job()->LinkedObject();
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->GetName(), QString::fromLatin1(c.Job));
        TqvPage* first = FirstPage(made);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetName(), QStringLiteral("Level 1"));
        ASSERT_NE(ShownView(), nullptr);
        EXPECT_EQ(ShownView()->Page(), first) << "the plan view shows no page of the new job";
        EXPECT_EQ(PathPanel(), first->FullPath()) << "the status bar names another page";
    }
}

} // namespace qvOpenedJobPageTest
