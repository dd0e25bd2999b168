// The export wizard driven as a user drives it (the name hint, the terms
// page only when asked for, the save dialog, the exporting and complete
// pages, a cancelled export kept in the settings, Cancel twice closing), the
// terms dialog that gives no text away, and pictures of the windows.
#include "PluginPackageTestSupport.h"

#include "model/qvSettings.h"
#include "scripting/plugins/gui/TermsForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "WhenModal.h"

namespace {

// The sandbox is used only when the variable is not set at all. A variable that is set but empty
// gives an empty path, and the pictures land in the current directory.
QString Shots(const TempDataDir& ASandbox) { return qEnvironmentVariable("QV_SCREENSHOT_DIR", ASandbox.path()); }

// Acts once a modal window of the type is up.
template <class T>
void WhenModalOf(std::function<void(T*)> AAct)
{
    // Has to be called before the click that opens the window, because that click doesn't return
    // until the window is closed.
    whenModalOfClass<T>(std::move(AAct));
}

class PackageWizardTest : public PackageFixture
{
};

// The walk happens in the handler given to whenModal, while ExecuteExport further down blocks in
// the wizard. The handler therefore comes first, and whatever it leaves in seen and the out
// parameters is checked after the call returns.
TEST_F(PackageWizardTest, TheWizardRunsFromTheNameToTheCompletePageAndReportsTheUpload)
{
    TqvTreeObject* pine = New(Folder("Lists"), QStringLiteral("Pine"));
    const QString target = PackagePath(QStringLiteral("Walked"));
    QStringList seen;
    whenModal([&](QWidget* AWidget) {
        auto* w = dynamic_cast<TExportPluginPackageForm*>(AWidget);
        ASSERT_NE(w, nullptr);
        w->resize(640, 520);
        EXPECT_EQ(w->currentId(), int(TExportPluginPackageForm::wpWelcome));
        // Three dots mean the field is already filled with a version of four parts, in the form of
        // 99.0.0.0.
        EXPECT_EQ(w->edtRequiredVersion->text().count(QLatin1Char('.')), 3);
        // Next without a name: the hint, the focus, the same page.
        w->button(QWizard::NextButton)->click();
        EXPECT_EQ(w->currentId(), int(TExportPluginPackageForm::wpWelcome));
        EXPECT_TRUE(w->lblHint->isVisible());
        EXPECT_EQ(w->lblHint->text(), QStringLiteral("Please enter a Plugin Name"));
        w->grab().save(QDir(Shots(Sandbox)).filePath(QStringLiteral("ExportPluginPackage-welcome.png")));
        // Typed key by key rather than with setText, so signals that a line edit sends only for
        // user edits fire as well.
        QTest::keyClicks(w->edtPluginName, QStringLiteral("Walked"));
        EXPECT_FALSE(w->lblHint->isVisible()) << "typing hides the hint";
        w->edtBuild->setText(QStringLiteral("5"));
        w->button(QWizard::NextButton)->click();
        EXPECT_EQ(w->currentId(), int(TExportPluginPackageForm::wpTemplates)) << "no terms page unless asked for";
        // Each page is noted before Next leaves it, so seen gets the pages from Templates up to
        // the last one before the ready page; the welcome and ready pages are not in it.
        while (w->currentId() != TExportPluginPackageForm::wpReadyToExport) {
            seen << w->currentPage()->title() + QStringLiteral("|") + w->currentPage()->subTitle();
            if (w->currentId() == TExportPluginPackageForm::wpLists) {
                // Sections count from 0 in page order: Templates is 0, Types 1 and Lists 2.
                w->NodeOf(2, pine)->setCheckState(0, Qt::Checked);
                w->grab().save(QDir(Shots(Sandbox)).filePath(QStringLiteral("ExportPluginPackage-lists.png")));
            }
            w->button(QWizard::NextButton)->click();
        }
        // The test entered only the name and the build 5; the 1.0 is what the wizard's version
        // fields start with.
        EXPECT_EQ(w->lblReady->text(), QStringLiteral("Walked 1.0 build:5"));
        EXPECT_EQ(w->button(QWizard::NextButton)->text(), QStringLiteral("Finish"));
        // The save dialog: cancelled keeps the ready page, then the file.
        WhenModalOf<QFileDialog>([](QFileDialog* d) { d->reject(); });
        w->button(QWizard::NextButton)->click();
        EXPECT_EQ(w->currentId(), int(TExportPluginPackageForm::wpReadyToExport));
        WhenModalOf<QFileDialog>([&](QFileDialog* d) {
            EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("Quarvelle Plugin Packages (*.VornePluginPackage)")});
            d->selectFile(target);
            // QFileDialog declares accept as protected, so it is called by name through the meta
            // object. The direct connection runs it at once, before the handler returns.
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        });
        w->button(QWizard::NextButton)->click();
        // The complete page need not be up when the click returns, so the event loop is turned
        // until it is. The 5000 ms are an upper limit, not a fixed wait.
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->currentId() == TExportPluginPackageForm::wpComplete; }, 5000));
        EXPECT_EQ(w->lblCompleteFileName->text(), target);
        EXPECT_TRUE(w->button(QWizard::FinishButton)->isVisible());
        EXPECT_FALSE(w->button(QWizard::BackButton)->isVisible());
        w->chkUpload->setChecked(true);
        w->grab().save(QDir(Shots(Sandbox)).filePath(QStringLiteral("ExportPluginPackage-complete.png")));
        // Finish ends the wizard, which lets ExecuteExport return. The upload box ticked above
        // comes back through its second argument.
        w->button(QWizard::FinishButton)->click();
    });
    QString file;
    bool upload = false;
    ASSERT_TRUE(PluginPackages()->ExecuteExport(file, upload));
    EXPECT_EQ(file, target);
    EXPECT_TRUE(upload);
    EXPECT_EQ(seen, (QStringList{
                        "Templates|Select the Templates you want included in your Plugin Package",
                        "Types|Select the Types you want included in your Plugin Package",
                        "Lists|Select the Lists you want included in your Plugin Package",
                        "Estimating Layouts|Select the Estimating Layouts you want included in your Plugin Package",
                        "Report Layouts|Select the Report Layouts you want included in your Plugin Package",
                        "Scripts / Plugins|Select the Scripts/Plugins you want included in your Plugin Package"}));
    EXPECT_TRUE(EntryOf(target, QStringLiteral("Lists.XML")).contains("Pine"));
}

TEST_F(PackageWizardTest, CancelStopsTheExportKeepsTheConfigurationAndASecondCancelCloses)
{
    // Twenty lists give the export a run of objects during which the Cancel press can arrive.
    for (int i = 0; i < 20; ++i)
        New(Folder("Lists"), QStringLiteral("List %1").arg(i));
    // One press stops the export and leaves the wizard open; two presses close it. Each pass uses
    // its own plugin name, so the second can't pass on the settings or the file of the first.
    for (int presses : {1, 2}) {
        const QString target = PackagePath(QStringLiteral("Stopped%1").arg(presses));
        bool closed = false;
        whenModal([&](QWidget* AWidget) {
            auto* w = dynamic_cast<TExportPluginPackageForm*>(AWidget);
            ASSERT_NE(w, nullptr);
            w->edtPluginName->setText(QStringLiteral("Stopped%1").arg(presses));
            w->chkRequireTerms->setChecked(true);
            w->button(QWizard::NextButton)->click();
            EXPECT_EQ(w->currentId(), int(TExportPluginPackageForm::wpTerms));
            EXPECT_EQ(w->currentPage()->title(), QStringLiteral("Terms and Condtions"));
            // This text is looked up again in the saved configuration at the end of the pass.
            w->memTerms->setPlainText(QStringLiteral("terms"));
            while (w->currentId() != TExportPluginPackageForm::wpReadyToExport) {
                if (w->currentId() == TExportPluginPackageForm::wpLists)
                    for (int i = 0; i < w->SectionTree(2)->topLevelItemCount(); ++i)
                        w->SectionTree(2)->topLevelItem(i)->setCheckState(0, Qt::Checked);
                w->button(QWizard::NextButton)->click();
            }
            // Cancel pressed while the first objects are written.
            auto* press = new QTimer(w);
            // With w as parent and as context, the timer and its connection end with the wizard,
            // so no tick can reach a deleted form.
            QObject::connect(press, &QTimer::timeout, w, [w, press, presses] {
                // A name in lblObject shows that writing has begun. Earlier ticks, such as those
                // during the save dialog, find another page and do nothing.
                if (w->currentId() == TExportPluginPackageForm::wpExporting && !w->lblObject->text().isEmpty()) {
                    // Stopped before the clicks, so later ticks can't add presses beyond the
                    // number wanted.
                    press->stop();
                    // With two presses the second click follows straight on the first, with no
                    // return to the event loop by this handler in between.
                    for (int i = 0; i < presses; ++i)
                        w->button(QWizard::CancelButton)->click();
                }
            });
            // An interval of 0 fires whenever the event loop has dealt with its waiting events, so
            // a press can land between two objects only if the export lets events through.
            press->start(0);
            WhenModalOf<QFileDialog>([&](QFileDialog* d) {
                d->selectFile(target);
                QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            });
            w->button(QWizard::NextButton)->click();
            // After two presses the wizard is closing, so there is no canceled page to check and w
            // must not be used further.
            if (presses == 2)
                return;
            ASSERT_TRUE(QTest::qWaitFor([w] { return w->lblCanceled->isVisible(); }, 5000));
            EXPECT_EQ(w->currentId(), int(TExportPluginPackageForm::wpExporting));
            EXPECT_TRUE(w->lblTryAgain->isVisible());
            EXPECT_TRUE(w->button(QWizard::BackButton)->isVisible());
            EXPECT_TRUE(w->button(QWizard::CancelButton)->isVisible());
            w->grab().save(QDir(Shots(Sandbox)).filePath(QStringLiteral("ExportPluginPackage-canceled.png")));
            // Back leads from the stopped export to the ready page, where a single Cancel then
            // closes the wizard, as no export is running.
            w->button(QWizard::BackButton)->click();
            EXPECT_EQ(w->currentId(), int(TExportPluginPackageForm::wpReadyToExport));
            w->button(QWizard::CancelButton)->click();
            closed = true;
        });
        QString file;
        // Starts as true so that the check below proves ExecuteExport sets it to false.
        bool upload = true;
        EXPECT_FALSE(PluginPackages()->ExecuteExport(file, upload)) << presses;
        EXPECT_TRUE(file.isEmpty());
        EXPECT_FALSE(upload);
        // closed records that the handler ran to its end, not that the wizard closed: it stays
        // false for two presses because the handler returned early.
        EXPECT_EQ(closed, presses == 1);
        EXPECT_FALSE(QFileInfo::exists(target)) << "nothing is written";
        // The configuration is filed under name and version, so the first pass looks for "Stopped1
        // 1.0" and the second for "Stopped2 1.0".
        TqvTreeObject* saved = Settings()->FindObject(QStringLiteral("Saved Plugin Exports\\Stopped%1 1.0").arg(presses));
        ASSERT_NE(saved, nullptr) << presses;
        EXPECT_EQ(Formula(saved, QStringLiteral("Terms")), QStringLiteral("terms"));
    }
}

TEST_F(PackageWizardTest, TheTermsDialogAgreesDisagreesAndGivesNoTextAway)
{
    for (bool agree : {true, false}) {
        // Known contents in each pass make an unwanted copy show up as a change.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        WhenModalOf<TTermsForm>([&](TTermsForm* f) {
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Terms and Conditions"));
            EXPECT_EQ(f->Label1->text(), QStringLiteral("You must agree to the Terms and Conditons before continuing."));
            EXPECT_EQ(f->Memo1->toPlainText(), QStringLiteral("Line one\nLine two"));
            EXPECT_TRUE(f->Memo1->isReadOnly());
            if (agree)
                f->grab().save(QDir(Shots(Sandbox)).filePath(QStringLiteral("TermsForm.png")));
            f->Memo1->setFocus();
            QTest::keyClick(f->Memo1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(f->Memo1, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(f->Memo1->textCursor().selectedText(), QString());
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            // Not even a selection made by the program copies the text.
            f->Memo1->selectAll();
            f->Memo1->copy();
            // Asks only that none of the terms are on the clipboard; unlike after the key presses,
            // "before" need not still be there.
            EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Line")));
            if (agree) {
                f->btnAgree->click();
            } else {
                // Escape covers leaving the dialog without its buttons, which must count as
                // disagreeing.
                QTest::keyClick(f, Qt::Key_Escape);
            }
        });
        // The loop value is also the expected result: true after btnAgree, false after Escape.
        EXPECT_EQ(TTermsForm::Execute(QStringLiteral("Line one\nLine two")), agree);
    }
}

TEST_F(PackageWizardTest, TheImportDialogShowsThePackageAndTheWarning)
{
    // Each line of the comment holds one key and its value, so a line break inside a value is
    // written as %0D%0A. The checks below expect it decoded.
    WritePackage(PackagePath(QStringLiteral("Look")), Entries({}),
                 QStringLiteral("Name=Framing Kit\r\nMajVer=2\r\nMinVer=1\r\nBuild=17\r\nRequired Version=99.0.0.0\r\n"
                                "Description=Studs, plates%0D%0Aand headers.\r\nTerms=Use%0D%0Awisely\r\nFileVer=1"));
    Dialogs.answer(mrYes); // continue anyway
    bool terms = false;
    whenModal([&](QWidget* AWidget) {
        auto* f = dynamic_cast<TImportPluginPackageForm*>(AWidget);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Import Plugin Package"));
        // Put together from MajVer, MinVer and Build: 2, 1 and 17 become "2.1 build:17".
        EXPECT_EQ(f->lblHeading->text(), QStringLiteral("Framing Kit 2.1 build:17"));
        EXPECT_EQ(f->lblDescription->text(), QStringLiteral("Studs, plates\r\nand headers."));
        EXPECT_TRUE(f->pnlWarning->isVisible());
        f->grab().save(QDir(Shots(Sandbox)).filePath(QStringLiteral("ImportPluginPackage.png")));
        // Disagreeing keeps the dialog open without importing.
        WhenModalOf<TTermsForm>([&](TTermsForm* t) {
            // A plain text edit keeps lines as blocks and joins them with a line feed, so the
            // carriage return still present in the label's text is gone here.
            EXPECT_EQ(t->Memo1->toPlainText(), QStringLiteral("Use\nwisely"));
            terms = true;
            t->btnDisagree->click();
        });
        // The click returns once the terms dialog has been answered, so the checks that follow see
        // the state after disagreeing.
        f->btnNext->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(f->btnNext->isEnabled());
        EXPECT_EQ(f->btnNext->text(), QStringLiteral("Next"));
        f->btnCancel->click();
    });
    PluginPackages()->ExecuteImport(PackagePath(QStringLiteral("Look")));
    // Without this check the test would pass even if Next never showed the terms, because the
    // expectations in that handler would simply not run.
    EXPECT_TRUE(terms);
}

} // namespace
