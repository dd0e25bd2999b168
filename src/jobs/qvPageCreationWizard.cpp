/*
 * Builds the shared parts of the plan wizards and runs the loop that turns checked files into
 * pages. FollowProgress ties the lower progress bars to the callbacks of a sink, and
 * CreatePagesFromCheckedFiles hands that sink to the conversion of each file, so the sink has to
 * be tied before the run for those bars to move. Painting and stopping depend on the events
 * processed between files and from the callbacks.
 */
#include "jobs/qvPageCreationWizard.h"

#include "base/gui/qvFormWindows.h"
#include "jobs/qvJobLocations.h"
#include "model/qvTreeObjects.h"
#include "shell/qvHelpVideos.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QWizard>

void SetUpPlanWizard(QWizard* AWizard, const QString& AShowMeHowTopic)
{
    AWizard->setWizardStyle(QWizard::ClassicStyle);
    AWizard->setOption(QWizard::NoBackButtonOnStartPage);
    AWizard->setOption(QWizard::HaveHelpButton, false);
    // Enter on every page, the last one too, presses the button drawn as
    // the default, whatever button the page change left the focus on.
    QObject::connect(AWizard, &QWizard::currentIdChanged, AWizard, [AWizard] { FocusWizardDefaultButton(AWizard); });
    if (AShowMeHowTopic.isEmpty())
        return;
    AWizard->setOption(QWizard::HaveCustomButton1, true);
    AWizard->setButtonText(QWizard::CustomButton1, QStringLiteral("Show Me How"));
    if (auto* b = qobject_cast<QAbstractButton*>(AWizard->button(QWizard::CustomButton1)))
        SetShowMeHowButtonVisible(b, AShowMeHowTopic);
}

// Sets all five references. The widgets belong to APage, but no layout is made here: placing them
// is left to the caller.
void NewJobInfoFields(QWidget* APage, QObject* AKeyFilter, bool AMeasurementTypeFirst, QLineEdit*& AJobNumber,
                      QLineEdit*& ADescription, QPlainTextEdit*& ANotes, QComboBox*& ALocations,
                      QComboBox*& AMeasurementType)
{
    AJobNumber = new QLineEdit(APage);
    AJobNumber->setObjectName(QStringLiteral("JobNumber"));
    AJobNumber->installEventFilter(AKeyFilter);
    ADescription = new QLineEdit(APage);
    ADescription->setObjectName(QStringLiteral("txtDescription"));
    ANotes = new QPlainTextEdit(APage);
    ANotes->setObjectName(QStringLiteral("Memo1"));
    ANotes->setTabChangesFocus(true);
    ANotes->setMaximumHeight(90);
    // Called once, at one of the two places below, since Qt's tab order follows the order of
    // creation.
    const auto locations = [&] {
        ALocations = new QComboBox(APage);
        ALocations->setObjectName(QStringLiteral("cmbJobLocations"));
    };
    if (!AMeasurementTypeFirst)
        locations();
    AMeasurementType = new QComboBox(APage);
    AMeasurementType->setObjectName(QStringLiteral("cmbMeasurementType"));
    AMeasurementType->addItems({QStringLiteral("English"), QStringLiteral("Metric")});
    if (AMeasurementTypeFirst)
        locations();
}

// Entry i of the box and element i of the result stand for the same storage, so neither may be
// sorted or shortened alone. The references are guarded because a storage may be freed while the
// box still lists it.
QList<TqvGuardedRef<TqvTreeObject>> FillJobLocations(QComboBox* ABox)
{
    ABox->clear();
    QList<TqvGuardedRef<TqvTreeObject>> storages;
    for (TqvTreeObject* storage : JobLocations()) {
        ABox->addItem(storage->GetName());
        storages << TqvGuardedRef<TqvTreeObject>(storage);
    }
    return storages;
}

// The checks are read at each entry, so a change made after going back counts. FFiles is not owned
// and has to exist as long as this page is entered.
void TqvCheckedFilesConvertPage::initializePage()
{
    QStringList files;
    for (QTreeWidgetItem* n : FFiles->RzCheckTree1->CheckedFiles())
        files << TqvPlanFileList::FilePath(n);
    EnterPage(files);
}

TqvPageCreationProgressPage::TqvPageCreationProgressPage(const QString& ADownsizingCaption, bool ALongTextWraps)
{
    setObjectName(QStringLiteral("wpCreating"));
    const auto label = [ALongTextWraps](const QString& AText, QWidget* AParent, const char* AName) {
        auto* l = new QLabel(AText, AParent);
        l->setObjectName(QLatin1String(AName));
        l->setWordWrap(ALongTextWraps);
        return l;
    };
    DownloadFileName = label(QString(), this, "DownloadFileName");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Label15 = label(QString(), Panel2, "Label15");
    ProgressBar2 = new QProgressBar(Panel2);
    auto* p2 = new QVBoxLayout(Panel2);
    p2->addWidget(Label15);
    p2->addWidget(ProgressBar2);
    // Hidden until the first report; the callbacks set in FollowProgress show and hide both
    // panels.
    Panel2->hide();
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Label16 = label(ADownsizingCaption, Panel3, "Label16");
    ProgressBar3 = new QProgressBar(Panel3);
    // The range is fixed because downsizing reports a percentage; ProgressBar2 gets its range with
    // each report instead.
    ProgressBar3->setRange(0, 100);
    auto* p3 = new QVBoxLayout(Panel3);
    p3->addWidget(Label16);
    p3->addWidget(ProgressBar3);
    Panel3->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DownloadFileName);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Panel2);
    layout->addWidget(Panel3);
    layout->addStretch(1);
}

QString TqvPageCreationProgressPage::ConvertingText(int APage, int ACount)
{
    return QStringLiteral("Converting to Tif - Page %1 of %2 ...").arg(APage).arg(ACount);
}

void TqvPageCreationProgressPage::FollowProgress(TqvPageCreationSink& ASink,
                                                 const std::function<QString(int, int)>& AConvertText,
                                                 bool AProcessEventsAfterReport)
{
    // The callbacks hold this page, so the sink must not report after the page is gone. The last
    // page hides the panel: of 3 pages, reports 1 and 2 show it and report 3 hides it.
    ASink.PDFConvertProgress = [this, AConvertText, AProcessEventsAfterReport](int APage, int ACount) {
        Panel2->setVisible(APage != ACount);
        ProgressBar2->setRange(0, ACount);
        ProgressBar2->setValue(APage);
        Label15->setText(AConvertText(APage, ACount));
        if (AProcessEventsAfterReport)
            QCoreApplication::processEvents();
    };
    ASink.DownsizeProgress = [this, AProcessEventsAfterReport](int APercent) {
        // 99 still shows the panel, 100 hides it.
        Panel3->setVisible(APercent < 100);
        ProgressBar3->setValue(APercent);
        if (AProcessEventsAfterReport)
            QCoreApplication::processEvents();
    };
    // The page keeps painting, and Cancel acts, while a sheet is converted.
    ASink.Idle = [] { QCoreApplication::processEvents(); };
}

TqvTreeObject* CreatePagesFromCheckedFiles(TqvPlanFileList* AList, const TqvPageCreationOptions& AOptions,
                                           TqvPageCreationSink& ASink, TqvPageCreationProgressPage* AProgress,
                                           const std::function<bool()>& AStop,
                                           const std::function<TqvTreeObject*()>& APagesFolder, QStringList& ASkipped)
{
    // The nodes are gathered once and used after events have run, so the tree must not be refilled
    // during the run.
    const QList<QTreeWidgetItem*> nodes = AList->AllNodes();
    QProgressBar* bar = AProgress->ProgressBar1;
    // Folders and unchecked files count too: with 10 nodes of which 3 are checked, the bar still
    // runs from 0 to 10.
    bar->setRange(0, int(nodes.size()));
    bar->setValue(0);
    TqvGuardedRef<TqvTreeObject> first;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QCoreApplication::processEvents();
        // Asked after the events, so a Cancel click just processed stops the run before the next
        // file starts.
        if (AStop())
            break;
        bar->setValue(int(i));
        QTreeWidgetItem* node = nodes[i];
        const QString file = TqvPlanFileList::FilePath(node);
        // A folder has no file path and is skipped here; its files are nodes of their own.
        if (file.isEmpty() || !TqvPlanFileList::Checked(node))
            continue;
        const QString relative = AList->RelativePath(node);
        AProgress->DownloadFileName->setText(relative);
        QString error;
        try {
            // Asked for inside the try, so that a failure to get the folder costs this file only
            // and the run goes on.
            TqvTreeObject* folder = APagesFolder();
            // For "Plans/A/a1.pdf" the cut is 7, and ForceFolders gets "Plans\A". A file directly
            // in the browsed folder has no slash, the cut is -1, and it goes into the folder as
            // given.
            const qsizetype cut = relative.lastIndexOf(QLatin1Char('/'));
            if (folder && cut > 0)
                folder = folder->ForceFolders(relative.left(cut).replace(QLatin1Char('/'), QLatin1Char('\\')));
            if (folder) {
                TqvTreeObject* made = CreatePagesFromFile(folder, maIntoBottom, file, AOptions, ASink, error);
                // Get gives null once the object is gone, so the object of a later file then takes
                // its place.
                if (made && !first.Get())
                    first = made;
            }
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!error.isEmpty())
            ASkipped << error;
    }
    // Reached after a stop as well, so the bar ends full either way.
    bar->setValue(bar->maximum());
    return first.Get();
}
