/*
 * Leads the user through a wizard that picks objects from six sections of the object tree and
 * writes them, with their files, into one plugin package. Each section has a check tree, filled on
 * first use; template nodes load their children only when needed. RunExport calls ExportTo, which
 * turns the ticked nodes and their ancestors into XML and hands it to a builder, whose result is
 * written last. The export pumps events while it works, so FExporting, FCancel and FCancelShown
 * carry a Cancel press to it. The choices are saved as a setting that can refill a later wizard.
 */
#include "scripting/plugins/gui/ExportPluginPackageForm.h"

#include "base/qvWholeFile.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvExceptions.h"
#include "base/qvSystem.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroups.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvGraphic.h"
#include "scripting/plugins/gui/qvPluginPackageFile.h"
#include "scripting/plugins/qvPlugins.h"
#include "shell/MainUnit.h"
#include "storage/qvRoot.h"
#include "storage/qvStorage.h"
#include "workspace/qvJobArchive.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QStyle>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>

namespace {

// The object's address is kept as an integer, which doesn't tell whether the object still exists;
// ObjectOf and SavedListPicked check that before using it.
constexpr int cExportObjectRole = Qt::UserRole;
constexpr int cLoadedRole = Qt::UserRole + 1;
// The check state last dealt with. itemChanged also fires for text, icon and role changes, and
// NodeChanged compares with this to find the real ticks.
constexpr int cStateRole = Qt::UserRole + 2;
constexpr int cGUIDRole = Qt::UserRole + 3;

const QString cSavedExports = QStringLiteral("Saved Plugin Exports");

// Windows memo lines end in CR LF: the texts travel so.
QString MemoText(const QPlainTextEdit* AMemo)
{
    QString text = AMemo->toPlainText();
    // Existing CR LF pairs are folded to LF first; otherwise each of them would come out with two
    // CRs before the LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// Blanks around the number are ignored: " 12 " gives 12, while an empty text, "1a" or a number too
// large for int gives ADefault.
int IntegerOr(const QString& AText, int ADefault)
{
    bool ok = false;
    const int v = AText.trimmed().toInt(&ok);
    return ok ? v : ADefault;
}

TqvTreeObject* StandardFolder(const QString& APath)
{
    return Root() ? Root()->FindObject(APath) : nullptr;
}

// The folder "Saved Plugin Exports" below the settings; made when AMake.
TqvTreeObject* SavedExportsFolder(bool AMake)
{
    TqvTreeObject* settings = Settings();
    if (!settings)
        return nullptr;
    settings->ChildListNeeded();
    if (TqvTreeObject* f = settings->Items()->ByName(cSavedExports))
        return f;
    return AMake ? settings->Items()->FindOrNew(cSavedExports, TqvFolder::StaticClass()) : nullptr;
}

// The broadcaster's messages locked while a temporary copy exists.
struct TMessagesLocked
{
    // Paired with the destructor, so the messages are unlocked again even when making the copy
    // throws.
    TMessagesLocked()
    {
        if (qvFormList())
            qvFormList()->LockMessages(true);
    }
    ~TMessagesLocked()
    {
        if (qvFormList())
            qvFormList()->LockMessages(false);
    }
};

// Every attribute value and text below the node, connection passwords left
// out; true when one was.
bool StripPasswords(pugi::xml_node ANode)
{
    bool any = false;
    for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute()) {
        QString v = QString::fromUtf8(a.value());
        if (StripConnectionPasswords(v)) {
            a.set_value(v.toUtf8().constData());
            any = true;
        }
    }
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            QString v = QString::fromUtf8(c.value());
            if (StripConnectionPasswords(v)) {
                c.set_value(v.toUtf8().constData());
                any = true;
            }
        } else if (c.type() == pugi::node_element) {
            // The recursion stands before the ||, because a true any on the left would
            // short-circuit and leave the passwords in the remaining child elements.
            any = StripPasswords(c) || any;
        }
    }
    return any;
}

// The name an object's element carries: the formula of its NAME.
QString ElementName(TqvTreeObject* AObject)
{
    TqvProperty* name = TqvPropertyList::ByNameFlat(AObject->OwnProperties(), QStringLiteral("NAME"));
    return name ? name->GetFormula() : AObject->GetName();
}

} // namespace

// The delay after which a long template load shows its wait window.
int gPluginPackageLoadingDelayMs = 1000;

TExportPluginPackageForm::TExportPluginPackageForm(QWidget* AOwner) : QWizard(AOwner)
{
    setObjectName(QStringLiteral("ExportPluginPackageForm"));
    setWindowTitle(QStringLiteral("Export Plugin Package"));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::NoDefaultButton, false);

    auto page = [this](int AId, const QString& ATitle, const QString& ASubTitle) {
        auto* p = new QWizardPage;
        p->setTitle(ATitle);
        p->setSubTitle(ASubTitle);
        setPage(AId, p);
        return p;
    };

    // 1. Welcome.
    QWizardPage* welcome = page(wpWelcome, QStringLiteral("Export Plugin Package"), QString());
    edtPluginName = new QLineEdit(welcome);
    edtPluginName->setObjectName(QStringLiteral("edtPluginName"));
    edtMajVer = new QLineEdit(QStringLiteral("1"), welcome);
    edtMajVer->setObjectName(QStringLiteral("edtMajVer"));
    edtMinVer = new QLineEdit(QStringLiteral("0"), welcome);
    edtMinVer->setObjectName(QStringLiteral("edtMinVer"));
    edtMajVer->setMaximumWidth(60);
    edtMinVer->setMaximumWidth(60);
    edtBuild = new QLineEdit(QStringLiteral("0"), welcome);
    edtBuild->setObjectName(QStringLiteral("edtBuild"));
    memDescription = new QPlainTextEdit(welcome);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    chkRequireTerms = new QCheckBox(QStringLiteral("Require agree to terms and conditions"), welcome);
    chkRequireTerms->setObjectName(QStringLiteral("chkRequireTerms"));
    chkRequireVersion = new QCheckBox(QStringLiteral("Require Quarvelle Version:"), welcome);
    chkRequireVersion->setObjectName(QStringLiteral("chkRequireVersion"));
    edtRequiredVersion = new QLineEdit(ProgramVersion4(), welcome);
    edtRequiredVersion->setObjectName(QStringLiteral("edtRequiredVersion"));
    btnLoadPrevious = new QPushButton(QStringLiteral("Load previous export configuration:"), welcome);
    btnLoadPrevious->setObjectName(QStringLiteral("btnLoadPrevious"));
    auto* version = new QHBoxLayout;
    version->addWidget(edtMajVer);
    version->addWidget(new QLabel(QStringLiteral("."), welcome));
    version->addWidget(edtMinVer);
    version->addStretch();
    auto* required = new QHBoxLayout;
    required->addWidget(chkRequireVersion);
    required->addWidget(edtRequiredVersion);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Plugin Name:"), edtPluginName);
    form->addRow(QStringLiteral("Version:"), version);
    form->addRow(QStringLiteral("Build:"), edtBuild);
    form->addRow(QStringLiteral("Description:"), memDescription);
    auto* welcomeLayout = new QVBoxLayout(welcome);
    welcomeLayout->addLayout(form);
    welcomeLayout->addWidget(chkRequireTerms);
    welcomeLayout->addLayout(required);
    welcomeLayout->addWidget(btnLoadPrevious, 0, Qt::AlignLeft);

    // The saved configurations, dropped down below the button.
    lstSavedExports = new QListWidget(this);
    lstSavedExports->setObjectName(QStringLiteral("lstSavedExports"));
    lstSavedExports->setWindowFlags(Qt::Popup);
    // Filled once per wizard and without making the folder, so opening the wizard doesn't add one
    // to the settings when nothing has been saved.
    if (TqvTreeObject* saved = SavedExportsFolder(false)) {
        for (int i = 0; i < saved->Items()->Count(); ++i) {
            TqvTreeObject* s = saved->Items()->GetItem(i);
            const QString build = s->Properties()->GetValueStringFlat(QStringLiteral("BUILD"), QStringLiteral("0"));
            auto* item = new QListWidgetItem(s->GetName() + QStringLiteral(" build:") + build, lstSavedExports);
            item->setData(cExportObjectRole, QVariant::fromValue(quintptr(s)));
        }
    }
    connect(btnLoadPrevious, &QPushButton::clicked, this, &TExportPluginPackageForm::ToggleSavedList);
    // Both signals are connected so that the keyboard and a single click can pick. Where a click
    // also activates, the setting is loaded twice with the same outcome, since the build is
    // counted up from the saved value and not from the field.
    connect(lstSavedExports, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* AItem) { SavedListPicked(lstSavedExports->row(AItem)); });
    connect(lstSavedExports, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* AItem) { SavedListPicked(lstSavedExports->row(AItem)); });

    lblHint = new QLabel(QStringLiteral("Please enter a Plugin Name"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWindowFlags(Qt::ToolTip);
    lblHint->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid #767676; padding: 4px; }"));
    FHintTimer = new QTimer(this);
    FHintTimer->setSingleShot(true);
    connect(FHintTimer, &QTimer::timeout, this, &TExportPluginPackageForm::HideHint);
    connect(edtPluginName, &QLineEdit::textEdited, this, &TExportPluginPackageForm::HideHint);

    // 2. Terms.
    QWizardPage* terms = page(wpTerms, QStringLiteral("Terms and Condtions"),
                              QStringLiteral("Enter the Terms and Conditions you want the user to agree to."));
    memTerms = new QPlainTextEdit(terms);
    memTerms->setObjectName(QStringLiteral("memTerms"));
    (new QVBoxLayout(terms))->addWidget(memTerms);

    // 3. to 8. The sections.
    const QStringList titles{QStringLiteral("Templates"),          QStringLiteral("Types"),
                             QStringLiteral("Lists"),              QStringLiteral("Estimating Layouts"),
                             QStringLiteral("Report Layouts"),     QStringLiteral("Scripts / Plugins")};
    const QStringList subjects{QStringLiteral("Templates"),          QStringLiteral("Types"),
                               QStringLiteral("Lists"),              QStringLiteral("Estimating Layouts"),
                               QStringLiteral("Report Layouts"),     QStringLiteral("Scripts/Plugins")};
    // Pages, PluginPackageSections() and FTrees share one index: section s lives on page
    // wpTemplates + s, so the six ids must follow one another and the order must match everywhere.
    // Section 3, for example, is titled Estimating Layouts here and filled from the Estimating
    // folder in FillSectionTree.
    for (int s = 0; s < 6; ++s) {
        QWizardPage* p = page(wpTemplates + s, titles[s],
                              QStringLiteral("Select the %1 you want included in your Plugin Package").arg(subjects[s]));
        auto* tree = new QTreeWidget(p);
        tree->setObjectName(QStringLiteral("tv") + PluginPackageSections()[s].RootName);
        tree->setHeaderHidden(true);
        tree->setColumnCount(1);
        (new QVBoxLayout(p))->addWidget(tree);
        FTrees[s] = tree;
        connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* AItem, int) { NodeChanged(AItem); });
        if (s == 0)
            connect(tree, &QTreeWidget::itemExpanded, this, &TExportPluginPackageForm::LoadTemplateChildren);
    }

    // 9. Ready.
    QWizardPage* ready = page(wpReadyToExport, QStringLiteral("Ready to Export"),
                              QStringLiteral("Your Plugin Package is ready to be exported."));
    lblReady = new QLabel(ready);
    lblReady->setObjectName(QStringLiteral("lblReady"));
    auto* readyLayout = new QVBoxLayout(ready);
    readyLayout->addWidget(new QLabel(QStringLiteral("Ready to export:"), ready));
    readyLayout->addWidget(lblReady);
    readyLayout->addStretch();

    // 10. Exporting.
    QWizardPage* exporting = page(wpExporting, QStringLiteral("Exporting"), QString());
    lblSection = new QLabel(exporting);
    lblSection->setObjectName(QStringLiteral("lblSection"));
    lblObject = new QLabel(exporting);
    lblObject->setObjectName(QStringLiteral("lblObject"));
    lblObject->setWordWrap(true);
    lblCanceled = new QLabel(QStringLiteral("CANCELED by user."), exporting);
    lblCanceled->setObjectName(QStringLiteral("lblCanceled"));
    lblTryAgain = new QLabel(QStringLiteral("Click back button to change options and try again."), exporting);
    lblTryAgain->setObjectName(QStringLiteral("lblTryAgain"));
    auto* exportingLayout = new QVBoxLayout(exporting);
    exportingLayout->addWidget(lblSection);
    exportingLayout->addWidget(lblObject);
    exportingLayout->addWidget(lblCanceled);
    exportingLayout->addWidget(lblTryAgain);
    exportingLayout->addStretch();

    // 11. Complete.
    QWizardPage* complete = page(wpComplete, QStringLiteral("Export Complete"), QString());
    lblCompleteFileName = new QLabel(complete);
    lblCompleteFileName->setObjectName(QStringLiteral("lblCompleteFileName"));
    lblCompleteFileName->setWordWrap(true);
    lblPasswords = new QLabel(complete);
    lblPasswords->setObjectName(QStringLiteral("lblPasswords"));
    lblPasswords->setWordWrap(true);
    chkUpload = new QCheckBox(QStringLiteral("Upload to plugin store"), complete);
    chkUpload->setObjectName(QStringLiteral("chkUpload"));
    auto* completeLayout = new QVBoxLayout(complete);
    completeLayout->addWidget(new QLabel(QStringLiteral("Your plugin package has been successfully exported."), complete));
    completeLayout->addWidget(new QLabel(QStringLiteral("File Name:"), complete));
    completeLayout->addWidget(lblCompleteFileName);
    completeLayout->addWidget(lblPasswords);
    completeLayout->addStretch();
    completeLayout->addWidget(chkUpload);

    connect(this, &QWizard::currentIdChanged, this, &TExportPluginPackageForm::ButtonsFor);
    setStartId(wpWelcome);
    resize(640, 520);
}

TExportPluginPackageForm::~TExportPluginPackageForm()
{
    // The wait window has no parent widget, so its deletion is up to this class.
    delete FLoadingWindow;
}

QString TExportPluginPackageForm::Execute(bool& DoUpload)
{
    DoUpload = false;
    TExportPluginPackageForm form(MainForm);
    if (form.exec() != QDialog::Accepted)
        return QString();
    DoUpload = form.chkUpload->isChecked();
    return form.FileName;
}

// ---- First page -------------------------------------------------------------------------------

void TExportPluginPackageForm::ShowHint()
{
    lblHint->adjustSize();
    lblHint->move(edtPluginName->mapToGlobal(QPoint(edtPluginName->width() / 4, edtPluginName->height())));
    lblHint->show();
    lblHint->raise();
    FHintTimer->start(5000);
}

void TExportPluginPackageForm::HideHint()
{
    FHintTimer->stop();
    lblHint->hide();
}

void TExportPluginPackageForm::ToggleSavedList()
{
    if (lstSavedExports->isVisible()) {
        lstSavedExports->hide();
        return;
    }
    lstSavedExports->setMinimumWidth(std::max(btnLoadPrevious->width(), 260));
    lstSavedExports->resize(lstSavedExports->minimumWidth(), 160);
    lstSavedExports->move(btnLoadPrevious->mapToGlobal(QPoint(0, btnLoadPrevious->height())));
    lstSavedExports->show();
    lstSavedExports->setFocus();
}

void TExportPluginPackageForm::SavedListPicked(int ARow)
{
    QListWidgetItem* item = lstSavedExports->item(ARow);
    lstSavedExports->hide();
    if (!item)
        return;
    auto* s = reinterpret_cast<TqvTreeObject*>(item->data(cExportObjectRole).value<quintptr>());
    // The object may have been deleted since the constructor filled the list, so its address is
    // looked up in the object index before it is followed.
    if (s && ObjectIndexListContains(s))
        LoadSavedPluginSetting(s);
}

void TExportPluginPackageForm::LoadSavedPluginSetting(TqvTreeObject* ASetting)
{
    // Kept beyond the fields set here: RestoreChecks reads the section memos from it when a tree
    // is filled.
    FLoadSavedPluginSetting = ASetting;
    if (!ASetting)
        return;
    // The flat lookups use names in upper case without blanks: what SavedSetting stores as "Plugin
    // Name" is read here as PLUGINNAME.
    TqvPropertyList* p = ASetting->Properties();
    edtPluginName->setText(p->GetValueStringFlat(QStringLiteral("PLUGINNAME"), QString()));
    edtMajVer->setText(p->GetValueStringFlat(QStringLiteral("MAJVER"), QString()));
    edtMinVer->setText(p->GetValueStringFlat(QStringLiteral("MINVER"), QString()));
    // The build is proposed one higher than the saved one: 41 becomes 42, an empty build becomes
    // 1, and a text that isn't a number, such as 12b, is taken over as it is.
    QString build = p->GetValueStringFlat(QStringLiteral("BUILD"), QString()).trimmed();
    bool ok = false;
    const qlonglong n = build.toLongLong(&ok);
    if (ok)
        build = QString::number(n + 1);
    if (build.isEmpty())
        build = QStringLiteral("1");
    edtBuild->setText(build);
    chkRequireTerms->setChecked(p->GetValueBoolFlat(QStringLiteral("REQUIRETERMS"), false));
    memTerms->setPlainText(p->GetValueStringFlat(QStringLiteral("TERMS"), QString()));
    memDescription->setPlainText(p->GetValueStringFlat(QStringLiteral("DESCRIPTION"), QString()));
    chkRequireVersion->setChecked(p->GetValueBoolFlat(QStringLiteral("REQUIREVERSION"), false));
    edtRequiredVersion->setText(p->GetValueStringFlat(QStringLiteral("REQUIREDVERSION"), QString()));
}

// ---- Navigation -------------------------------------------------------------------------------

int TExportPluginPackageForm::nextId() const
{
    // The terms page is entered only when its box on the first page is ticked. From there on the
    // ids are walked one by one, so the enumeration's values must stay consecutive and in page
    // order. -1 tells QWizard that there is no further page.
    switch (currentId()) {
    case wpWelcome:
        return chkRequireTerms->isChecked() ? int(wpTerms) : int(wpTemplates);
    case wpComplete:
        return -1;
    default:
        return currentId() + 1;
    }
}

bool TExportPluginPackageForm::validateCurrentPage()
{
    switch (currentId()) {
    case wpWelcome:
        if (edtPluginName->text().trimmed().isEmpty()) {
            edtPluginName->setFocus();
            ShowHint();
            return false;
        }
        HideHint();
        // Taken over for the ready page. An unreadable version number becomes 1 or 0 instead of
        // stopping the user, while the build stays free text.
        MajVer = IntegerOr(edtMajVer->text(), 1);
        MinVer = IntegerOr(edtMinVer->text(), 0);
        Build = edtBuild->text();
        // The name is proposed until a file has been chosen.
        if (!FFileChosen)
            FileName = edtPluginName->text().trimmed();
        return true;
    case wpReadyToExport: {
        // The file is asked for on leaving the ready page; returning false keeps the wizard there,
        // so a dismissed dialog doesn't start the export.
        QFileDialog dialog(this, QStringLiteral("Export Plugin Package"));
        dialog.setObjectName(QStringLiteral("SavePluginPackageDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("Quarvelle Plugin Packages (*.VornePluginPackage)"));
        dialog.setDefaultSuffix(QStringLiteral("VornePluginPackage"));
        // FileName is the plugin name on the first try and the full path chosen before on later
        // ones. When it has no file name part, the plugin name is proposed instead.
        dialog.selectFile(QFileInfo(FileName).fileName().isEmpty() ? edtPluginName->text().trimmed() : FileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        FileName = dialog.selectedFiles().constFirst();
        // From now on the first page no longer replaces FileName, so going back and changing the
        // plugin name keeps the chosen path.
        FFileChosen = true;
        return true;
    }
    default:
        return QWizard::validateCurrentPage();
    }
}

void TExportPluginPackageForm::initializePage(int AId)
{
    // QWizard calls this when a page is entered with Next, and again after the user has gone back
    // past it. FillSectionTree fills a tree only once, so the ticks survive; the export page, in
    // contrast, starts a new run each time.
    if (AId >= wpTemplates && AId <= wpScriptsPlugins) {
        FillSectionTree(AId - wpTemplates);
    } else if (AId == wpReadyToExport) {
        lblReady->setText(edtPluginName->text().trimmed() + QLatin1Char(' ') + QString::number(MajVer) +
                          QLatin1Char('.') + QString::number(MinVer) + QStringLiteral(" build:") + Build);
    } else if (AId == wpExporting) {
        lblSection->clear();
        lblObject->clear();
        lblCanceled->hide();
        lblTryAgain->hide();
        // Started from the event loop. A direct call would run the whole export inside the page
        // change, and RunExport's next() or back() would come while QWizard is still switching
        // pages.
        QTimer::singleShot(0, this, &TExportPluginPackageForm::RunExport);
    } else if (AId == wpComplete) {
        lblCompleteFileName->setText(FileName);
        lblPasswords->setText(FPasswordsLeftOut.isEmpty()
                                  ? QString()
                                  : QStringLiteral("Passwords were left out of the connection strings of: ") +
                                        FPasswordsLeftOut.join(QStringLiteral(", ")));
        lblPasswords->setVisible(!FPasswordsLeftOut.isEmpty());
    }
    QWizard::initializePage(AId);
}

void TExportPluginPackageForm::ButtonsFor(int AId)
{
    // The page decides the row of buttons. While the export runs there is only Cancel; Back is
    // added when lblCanceled is visible, so RunExport has to show that label before it calls this
    // again. The complete page has no Cancel, as the file has been written by then.
    QList<QWizard::WizardButton> layout{QWizard::Stretch};
    switch (AId) {
    case wpWelcome:
        layout << QWizard::NextButton << QWizard::CancelButton;
        break;
    case wpExporting:
        if (lblCanceled->isVisible())
            layout << QWizard::BackButton;
        layout << QWizard::CancelButton;
        break;
    case wpComplete:
        layout << QWizard::FinishButton;
        break;
    default:
        layout << QWizard::BackButton << QWizard::NextButton << QWizard::CancelButton;
        break;
    }
    setButtonLayout(layout);
    setButtonText(QWizard::NextButton, AId == wpReadyToExport ? QStringLiteral("Finish") : QStringLiteral("&Next >"));
}

void TExportPluginPackageForm::reject()
{
    // During an export this is reached from its processEvents calls, with ExportTo still on the
    // call stack. The wizard must not close beneath it, so only flags are set here, and RunExport
    // acts on them once ExportTo has returned.
    if (FExporting) {
        // The first press asks the export to stop; a second one closes the
        // wizard once it has.
        if (FCancel)
            FCancelShown = true;
        FCancel = true;
        return;
    }
    QWizard::reject();
}

// ---- The trees -------------------------------------------------------------------------------

TqvTreeObject* TExportPluginPackageForm::ObjectOf(const QTreeWidgetItem* ANode)
{
    // Null for a node without an object and for one whose object no longer exists; the export
    // leaves such nodes out.
    if (!ANode)
        return nullptr;
    auto* o = reinterpret_cast<TqvTreeObject*>(ANode->data(0, cExportObjectRole).value<quintptr>());
    return o && ObjectIndexListContains(o) ? o : nullptr;
}

QTreeWidgetItem* TExportPluginPackageForm::AddNode(QTreeWidgetItem* AParent, QTreeWidget* ATree,
                                                   TqvTreeObject* AObject)
{
    auto* n = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(ATree);
    // The setters below emit itemChanged, as the node is already in the tree. The raised counter
    // keeps NodeChanged quiet; it is a counter and not a flag because SetSubtreeState raises it
    // again at each level.
    FUpdatingChecks++;
    n->setText(0, AObject->GetName());
    n->setData(0, cExportObjectRole, QVariant::fromValue(quintptr(AObject)));
    n->setData(0, cGUIDRole, AObject->GetGUID());
    n->setFlags(n->flags() | Qt::ItemIsUserCheckable);
    n->setCheckState(0, Qt::Unchecked);
    n->setData(0, cStateRole, int(Qt::Unchecked));
    // A picture that can't be read is no reason to lose the node: the exception is dropped and the
    // kind's icon is used below.
    try {
        if (TqvGraphic* icon = AObject->Icon()) {
            const QImage image = icon->ToImage();
            if (!image.isNull())
                n->setIcon(0, QIcon(QPixmap::fromImage(image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
        }
    } catch (const std::exception&) {
    }
    // An object without a picture of its own shows its kind's.
    if (n->icon(0).isNull())
        n->setIcon(0, style()->standardIcon(dynamic_cast<TqvFolder*>(AObject) ? QStyle::SP_DirIcon
                                                                               : QStyle::SP_FileIcon));
    FUpdatingChecks--;
    return n;
}

void TExportPluginPackageForm::AddFolderChildren(QTreeWidgetItem* AParent, QTreeWidget* ATree, TqvTreeObject* AObject,
                                                 bool AAll)
{
    // Walks the subtree at once, adding nodes below AParent, or at the top level when that is
    // null. With AAll each child is entered; without it only those of type Folder, so whatever
    // lies below another object gets no node and can't be ticked.
    if (!AObject)
        return;
    AObject->ChildListNeeded();
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* o = items->GetItem(i);
        QTreeWidgetItem* n = AddNode(AParent, ATree, o);
        if (AAll || o->IsType(QStringLiteral("Folder")))
            AddFolderChildren(n, ATree, o, AAll);
    }
}

void TExportPluginPackageForm::FillSectionTree(int ASection)
{
    // Each tree is filled once in the wizard's life. A second fill would double the nodes, and
    // ExportTo relies on this check when it asks for all six sections.
    if (ASection < 0 || ASection > 5 || FFilled[ASection])
        return;
    FFilled[ASection] = true;
    QTreeWidget* tree = FTrees[ASection];
    TqvCursorScope busy;
    switch (ASection) {
    case 0: {
        TqvTreeObject* storages = StandardFolder(QStringLiteral("\\Storages"));
        if (!storages)
            break;
        // The templates of all storages stand side by side at the top level, without a node for
        // the storage. RestoreChecks therefore compares the parent object to tell equal names in
        // two storages apart.
        storages->ChildListNeeded();
        for (int i = 0; i < storages->Items()->Count(); ++i) {
            TqvTreeObject* storage = storages->Items()->GetItem(i);
            storage->ChildListNeeded();
            TqvTreeObject* templates = storage->Items() ? storage->Items()->ByName(QStringLiteral("Templates")) : nullptr;
            if (!templates)
                continue;
            templates->ChildListNeeded();
            // Ordered within its own storage. A template without TABORDERINDEX counts as INT_MAX
            // and goes last, and the stable sort keeps equal ones in their order: indexes 2, none,
            // 1, none give the third, first, second and fourth.
            QList<QPair<int, TqvTreeObject*>> ordered;
            for (int j = 0; j < templates->Items()->Count(); ++j) {
                TqvTreeObject* t = templates->Items()->GetItem(j);
                ordered.append({t->Properties()->GetValueIntFlat(QStringLiteral("TABORDERINDEX"), INT_MAX), t});
            }
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const auto& A, const auto& B) { return A.first < B.first; });
            for (const auto& [index, t] : ordered) {
                QTreeWidgetItem* n = AddNode(nullptr, tree, t);
                // The children aren't loaded yet, so the node would show no arrow by itself; the
                // forced indicator lets the user expand it, which triggers LoadTemplateChildren.
                n->setChildIndicatorPolicy(t->HasChildren() ? QTreeWidgetItem::ShowIndicator
                                                            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
            }
        }
        break;
    }
    case 1:
        AddFolderChildren(nullptr, tree, StandardFolder(QStringLiteral("\\Types")), true);
        break;
    case 2:
        if (TqvTreeObject* lists = StandardFolder(QStringLiteral("\\Lists"))) {
            lists->LoadTree();
            AddFolderChildren(nullptr, tree, lists, false);
        }
        break;
    case 3:
        AddFolderChildren(nullptr, tree, StandardFolder(QStringLiteral("\\Estimating")), false);
        break;
    case 4:
        AddFolderChildren(nullptr, tree, StandardFolder(QStringLiteral("\\Reports")), false);
        break;
    case 5:
        AddFolderChildren(nullptr, tree, StandardFolder(QStringLiteral("\\Plugins")), false);
        break;
    }
    RestoreChecks(ASection);
}

void TExportPluginPackageForm::LoadTemplateChildren(QTreeWidgetItem* ANode)
{
    if (!ANode || ANode->data(0, cLoadedRole).toBool())
        return;
    // Marked before the children are added, so a later expand or tick returns at the top. This
    // setData emits itemChanged as well; NodeChanged then finds the check state unchanged and does
    // nothing.
    ANode->setData(0, cLoadedRole, true);
    TqvTreeObject* o = ObjectOf(ANode);
    if (!o)
        return;
    // The returned list is owned here and freed at the end of the method; null is taken as no
    // children.
    std::unique_ptr<TqvSimpleTreeObjectList> children(o->GetChildrenOrdered());
    for (int i = 0; children && i < children->Count(); ++i) {
        TqvTreeObject* c = children->GetItem(i);
        QTreeWidgetItem* n = AddNode(ANode, ANode->treeWidget(), c);
        n->setChildIndicatorPolicy(c->HasChildren() ? QTreeWidgetItem::ShowIndicator
                                                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    if (ANode->childCount() == 0)
        ANode->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TExportPluginPackageForm::LoadTemplateSubtree(QTreeWidgetItem* ANode, QElapsedTimer& ATimer)
{
    // Loads depth first and returns false once FLoadCancelled is set, leaving what was loaded in
    // the tree. ATimer is shared by all levels, so the delay counts for the whole load. The caller
    // has to start it and clear FLoadCancelled before, and to delete the window and enable the
    // wizard afterwards.
    LoadTemplateChildren(ANode);
    for (int i = 0; i < ANode->childCount(); ++i) {
        if (!FLoadingWindow && ATimer.elapsed() >= gPluginPackageLoadingDelayMs) {
            auto* w = new QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
            w->setObjectName(QStringLiteral("LoadingForm"));
            w->setWindowTitle(QStringLiteral("Loading..."));
            // Closing the window only hides it, so FLoadingWindow stays valid until the caller
            // deletes it.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            auto* label = new QLabel(QStringLiteral("Loading..."), w);
            auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
            cancel->setObjectName(QStringLiteral("btnCancel"));
            connect(cancel, &QPushButton::clicked, this, [this] { FLoadCancelled = true; });
            auto* l = new QVBoxLayout(w);
            l->addWidget(label);
            l->addWidget(cancel, 0, Qt::AlignCenter);
            w->resize(220, 90);
            w->move(frameGeometry().center() - QPoint(110, 45));
            FLoadingWindow = w;
            // Disabled because the event processing below would otherwise let the user change the
            // tree while it is being loaded.
            setEnabled(false);
            w->show();
        }
        // Without this call the window wouldn't be painted and no click could set FLoadCancelled.
        if (FLoadingWindow)
            QApplication::processEvents();
        if (FLoadCancelled)
            return false;
        if (!LoadTemplateSubtree(ANode->child(i), ATimer))
            return false;
    }
    return true;
}

void TExportPluginPackageForm::SetSubtreeState(QTreeWidgetItem* ANode, Qt::CheckState AState)
{
    // Sets the state and the remembered state together; if they differed, the next itemChanged of
    // any kind on the node would be taken for a tick. Only nodes already in the tree are reached,
    // so templates must be loaded before.
    FUpdatingChecks++;
    ANode->setCheckState(0, AState);
    ANode->setData(0, cStateRole, int(AState));
    for (int i = 0; i < ANode->childCount(); ++i)
        SetSubtreeState(ANode->child(i), AState);
    FUpdatingChecks--;
}

void TExportPluginPackageForm::NodeChanged(QTreeWidgetItem* ANode)
{
    if (FUpdatingChecks || !ANode)
        return;
    const Qt::CheckState state = ANode->checkState(0);
    if (ANode->data(0, cStateRole).toInt() == int(state))
        return;
    // Remembered before the subtree is loaded, because loading changes this node's data and so
    // calls this method again.
    ANode->setData(0, cStateRole, int(state));
    if (ANode->treeWidget() == FTrees[0] && state == Qt::Checked) {
        // The whole subtree is loaded first, with a wait window when that
        // takes long; its Cancel leaves the descendants as they were.
        QElapsedTimer timer;
        timer.start();
        FLoadCancelled = false;
        const bool done = LoadTemplateSubtree(ANode, timer);
        if (FLoadingWindow) {
            delete FLoadingWindow;
            FLoadingWindow = nullptr;
            setEnabled(true);
        }
        // After a cancelled load the node itself stays ticked, while its descendants keep the
        // ticks they had.
        if (!done)
            return;
    }
    // Ticks go down, not up: unticking a child leaves its parent ticked, but the parent no longer
    // counts as fully checked.
    for (int i = 0; i < ANode->childCount(); ++i)
        SetSubtreeState(ANode->child(i), state);
}

bool TExportPluginPackageForm::IsFullyChecked(const QTreeWidgetItem* ANode) const
{
    if (!ANode || ANode->checkState(0) != Qt::Checked)
        return false;
    // An unloaded template whose object has children isn't full: those children have no nodes, so
    // the export doesn't reach them, and an F- line would promise more than was exported.
    if (ANode->treeWidget() == FTrees[0] && !ANode->data(0, cLoadedRole).toBool()) {
        const TqvTreeObject* o = ObjectOf(ANode);
        if (o && const_cast<TqvTreeObject*>(o)->HasChildren())
            return false;
    }
    for (int i = 0; i < ANode->childCount(); ++i)
        if (!IsFullyChecked(ANode->child(i)))
            return false;
    return true;
}

QTreeWidgetItem* TExportPluginPackageForm::NodeOf(int ASection, const TqvTreeObject* AObject) const
{
    for (QTreeWidgetItemIterator it(FTrees[ASection]); *it; ++it)
        if (ObjectOf(*it) == AObject)
            return *it;
    return nullptr;
}

void TExportPluginPackageForm::RestoreChecks(int ASection)
{
    if (!FLoadSavedPluginSetting || !ObjectIndexListContains(FLoadSavedPluginSetting))
        return;
    const QString memo = FLoadSavedPluginSetting->Properties()->GetValueString(
        PluginPackageSections()[ASection].ConfigName, QString());
    // The memo holds one line per choice, as Add writes them: F- and a path for an object with
    // everything below it, O- and a path for the object alone. The lines are joined with CR LF, so
    // after the split on LF the CR is cut off below.
    QStringList lines = memo.split(QLatin1Char('\n'));
    QTreeWidget* tree = FTrees[ASection];
    // Expands the ancestors so that the restored tick can be seen. A full line loads a template's
    // subtree before ticking, as SetSubtreeState reaches only existing nodes. The other kind ticks
    // the single node with FUpdatingChecks raised, so NodeChanged doesn't pass the tick on to the
    // children.
    auto checkFound = [&](QTreeWidgetItem* ANode, bool AFull) {
        for (QTreeWidgetItem* p = ANode->parent(); p; p = p->parent())
            p->setExpanded(true);
        if (AFull) {
            if (tree == FTrees[0]) {
                QElapsedTimer timer;
                timer.start();
                FLoadCancelled = false;
                LoadTemplateSubtree(ANode, timer);
                if (FLoadingWindow) {
                    delete FLoadingWindow;
                    FLoadingWindow = nullptr;
                    setEnabled(true);
                }
            }
            SetSubtreeState(ANode, Qt::Checked);
        } else {
            FUpdatingChecks++;
            ANode->setCheckState(0, Qt::Checked);
            ANode->setData(0, cStateRole, int(Qt::Checked));
            FUpdatingChecks--;
        }
    };
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.size() < 3)
            continue;
        const bool full = line.startsWith(QLatin1String("F-"));
        if (!full && !line.startsWith(QLatin1String("O-")))
            continue;
        const QString path = line.mid(2);
        if (ASection != 0) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                TqvTreeObject* o = ObjectOf(*it);
                if (o && o->FullPath() == path) {
                    checkFound(*it, full);
                    break;
                }
            }
            continue;
        }
        // Templates: followed down from the storage's "Templates" folder.
        TqvTreeObject* storages = StandardFolder(QStringLiteral("\\Storages"));
        for (int i = 0; storages && i < storages->Items()->Count(); ++i) {
            TqvTreeObject* storage = storages->Items()->GetItem(i);
            TqvTreeObject* templates = storage->Items() ? storage->Items()->ByName(QStringLiteral("Templates")) : nullptr;
            if (!templates)
                continue;
            // The path is cut off behind this storage's Templates folder: with Doors\Single left
            // over, the parts are Doors and Single. The first is looked for among the top nodes,
            // the second among the children of the node found. The trailing backslash keeps a
            // folder whose name merely starts with Templates from matching.
            const QString prefix = templates->FullPath() + QLatin1Char('\\');
            if (!path.startsWith(prefix))
                continue;
            const QStringList parts = path.mid(prefix.size()).split(QLatin1Char('\\'));
            QTreeWidgetItem* found = nullptr;
            for (int t = 0; t < tree->topLevelItemCount(); ++t) {
                QTreeWidgetItem* n = tree->topLevelItem(t);
                TqvTreeObject* o = ObjectOf(n);
                if (o && o->Parent() == templates && n->text(0).compare(parts[0], Qt::CaseInsensitive) == 0) {
                    found = n;
                    break;
                }
            }
            // Each step loads one level, since a template node may have no children before that. A
            // part that isn't found makes found null, which ends the loop and drops the line.
            for (int p = 1; found && p < parts.size(); ++p) {
                LoadTemplateChildren(found);
                found->setExpanded(true);
                QTreeWidgetItem* next = nullptr;
                for (int c = 0; c < found->childCount(); ++c)
                    if (found->child(c)->text(0).compare(parts[p], Qt::CaseInsensitive) == 0) {
                        next = found->child(c);
                        break;
                    }
                found = next;
            }
            if (found)
                checkFound(found, full);
            break;
        }
    }
}

// ---- The export -------------------------------------------------------------------------------

TqvTreeObject* TExportPluginPackageForm::SavedSetting()
{
    TqvTreeObject* folder = SavedExportsFolder(true);
    if (!folder)
        return nullptr;
    folder->ChildListNeeded();
    // The setting is found by plugin name and version, for example "Doors 1.2", so a repeated
    // export of that version overwrites its setting while a new version gets its own. The build
    // isn't part of the name.
    const QString name = edtPluginName->text().trimmed() + QLatin1Char(' ') + QString::number(MajVer) +
                         QLatin1Char('.') + QString::number(MinVer);
    TqvTreeObject* s = folder->Items()->FindOrNew(name, TqvItem::StaticClass());
    TqvPropertyList* p = s->Properties();
    p->SetValue(QStringLiteral("Plugin Name"), Value(edtPluginName->text().trimmed()));
    auto number = [&](const QString& AName, const Value& AValue) {
        if (TqvProperty* prop = p->SetValue(AName, AValue, TqvNumberProperty::StaticClass()))
            prop->SetDecimalPlaces(QStringLiteral("0"));
    };
    number(QStringLiteral("MajVer"), Value(MajVer));
    number(QStringLiteral("MinVer"), Value(MinVer));
    // A build such as 7 is stored as a number, one such as 7b as text; LoadSavedPluginSetting
    // reads either back as a string.
    bool buildIsNumber = false;
    const int build = Build.trimmed().toInt(&buildIsNumber);
    if (buildIsNumber)
        number(QStringLiteral("Build"), Value(build));
    else
        p->SetValue(QStringLiteral("Build"), Value(Build), TqvTextProperty::StaticClass());
    p->SetValue(QStringLiteral("RequireTerms"), Value(chkRequireTerms->isChecked()));
    p->SetValue(QStringLiteral("Terms"), Value(chkRequireTerms->isChecked() ? MemoText(memTerms) : QString()),
                TqvMemoProperty::StaticClass());
    p->SetValue(QStringLiteral("Description"), Value(MemoText(memDescription)), TqvMemoProperty::StaticClass());
    p->SetValue(QStringLiteral("Require Version"), Value(chkRequireVersion->isChecked()));
    p->SetValue(QStringLiteral("Required Version"), Value(edtRequiredVersion->text()));
    return s;
}

QString TExportPluginPackageForm::NodePath(QTreeWidgetItem* ANode) const
{
    // Built from the node upwards, with each segment put in front. The names come from
    // ElementName, like the elements' Name attributes, so the archive path follows the nesting of
    // the XML. A node whose object is gone gives its shown text.
    QStringList segments;
    for (QTreeWidgetItem* n = ANode; n; n = n->parent()) {
        TqvTreeObject* o = ObjectOf(n);
        segments.prepend(JobArchiveSegment(o ? ElementName(o) : n->text(0)));
    }
    return segments.join(QLatin1Char('\\'));
}

void TExportPluginPackageForm::AddPayloads(int ASection, QTreeWidgetItem* ANode, TqvTreeObject* AObject)
{
    TqvStorage* storage = TqvStorage::NearestStorage(AObject, true);
    if (dynamic_cast<TqvPlugin*>(AObject)) {
        if (storage)
            storage->ZipExtraFiles(AObject, FBuilder->Zip());
        return;
    }
    TqvPropertyList* list = AObject->Properties();
    // A file a.png of the object Single below Doors goes to Doors\Single\a.png under the section's
    // RootName, provided JobArchiveSegment leaves these names as they are.
    const QString path = PluginPackageSections()[ASection].RootName + QLatin1Char('\\') + NodePath(ANode);
    for (int i = 0; list && i < list->Count(); ++i) {
        TqvProperty* p = list->GetProperty(i);
        if (auto* image = dynamic_cast<TqvLargeImageProperty*>(p)) {
            const TqvArchivedPicture payload = ArchivedPicture(storage, image);
            // A picture comes from its stored file when one is named, or from the payload's bytes
            // when there is only a file name. A stored file that isn't on disk adds nothing and
            // doesn't stop the export.
            if (!payload.StoredFile.isEmpty() && QFileInfo(payload.StoredFile).isFile())
                FBuilder->Add(path + QLatin1Char('\\') + payload.FileName, ReadRegularFile(payload.StoredFile));
            else if (payload.StoredFile.isEmpty() && !payload.FileName.isEmpty())
                FBuilder->Add(path + QLatin1Char('\\') + payload.FileName, payload.Bytes);
        } else if (auto* file = dynamic_cast<TqvLargeFileProperty*>(p)) {
            const QString stored = storage ? storage->GetFilePropertyLocation(file) : QString();
            if (!stored.isEmpty() && QFileInfo(stored).isFile())
                FBuilder->Add(path + QLatin1Char('\\') + JobArchiveSegment(QFileInfo(stored).fileName()),
                              ReadRegularFile(stored));
        }
    }
}

pugi::xml_node TExportPluginPackageForm::FindOrAdd(int ASection, QTreeWidgetItem* ANode, pugi::xml_node AParent,
                                                   bool AOverwrite)
{
    TqvTreeObject* o = ObjectOf(ANode);
    if (!o)
        return pugi::xml_node();
    // An element is recognised by its OriginalGUID among the direct children of AParent. An
    // ancestor shared by several ticked nodes is thus written once, with its files, and an element
    // that is found keeps the Overwrite value it was made with.
    const QByteArray guid = o->GetGUID().toUtf8();
    for (pugi::xml_node c = AParent.child("Item"); c; c = c.next_sibling("Item"))
        if (guid == c.attribute("OriginalGUID").value())
            return c;
    pugi::xml_node element = AParent.append_child("Item");
    {
        TMessagesLocked locked;
        lblObject->setText(o->FullPath());
        // A temporary copy of the object's own properties (no children).
        std::unique_ptr<TqvTreeObject> copy(TqvTreeObject::CreateTemporary(o->ClassType()));
        // The element is written from the copy, and the passwords are later taken out of the
        // element, so the live object keeps its own.
        copy->SetAsXML(o->GetAsXML());
        copy->SaveToNXML(element, false);
    }
    SetAttributeText(element, "Name", ElementName(o));
    SetAttributeText(element, "GUID", o->GetGUID());
    // The path is noted for the complete page, which tells the user whose connection strings lost
    // their passwords.
    if (pugi::xml_node props = element.child("Properties"); props && StripPasswords(props))
        FPasswordsLeftOut << o->FullPath();
    AddPayloads(ASection, ANode, o);
    SetAttributeText(element, "Overwrite", AOverwrite ? QStringLiteral("True") : QStringLiteral("False"));
    SetAttributeText(element, "OriginalGUID", o->GetGUID());
    // Keeps the window responsive and lets a Cancel press set FCancel, which Add and ExportTo test
    // between elements.
    QApplication::processEvents();
    return element;
}

void TExportPluginPackageForm::Add(int ASection, QTreeWidgetItem* ANode, pugi::xml_node ARoot, QStringList& ALines)
{
    TqvTreeObject* o = ObjectOf(ANode);
    if (!o)
        return;
    // A node below a fully checked parent needs no line, as the parent's F- line covers it. If A
    // holds B and C and all three are ticked, only an F- line for A results; with C unticked there
    // is O- for A and F- for B, as a ticked node without children counts as full.
    if (!ANode->parent() || !IsFullyChecked(ANode->parent()))
        ALines << (IsFullyChecked(ANode) ? QStringLiteral("F-") : QStringLiteral("O-")) + o->FullPath();
    // Collected root first, because each element is made inside the one before. Unticked ancestors
    // are written too, with Overwrite False, so that the ticked object has its place in the XML.
    QList<QTreeWidgetItem*> ancestors;
    for (QTreeWidgetItem* p = ANode->parent(); p; p = p->parent())
        ancestors.prepend(p);
    pugi::xml_node parent = ARoot;
    for (QTreeWidgetItem* a : ancestors) {
        // The iterator in ExportTo yields a parent before its children, so a ticked ancestor
        // already has its element with Overwrite True and is merely found here. Visiting children
        // first would leave it at False.
        pugi::xml_node e = FindOrAdd(ASection, a, parent, false);
        if (!e)
            return;
        parent = e;
    }
    // FindOrAdd pumps events, so a Cancel may have come while the ancestors were made.
    if (!FCancel)
        FindOrAdd(ASection, ANode, parent, true);
}

bool TExportPluginPackageForm::ExportTo(const QString& AFileName)
{
    // Sections not filled yet are filled here, together with the ticks of a picked setting; the
    // others return at once.
    for (int s = 0; s < 6; ++s)
        FillSectionTree(s);
    MajVer = IntegerOr(edtMajVer->text(), 1);
    MinVer = IntegerOr(edtMinVer->text(), 0);
    Build = edtBuild->text();
    FPasswordsLeftOut.clear();
    TqvCursorScope busy;
    // PostChanges follows on each way out: after success, after a cancel, and before an exception
    // goes on to the caller.
    NewChangeGroup(QStringLiteral("Export Plugin Package"));
    bool written = false;
    try {
        TqvTreeObject* setting = SavedSetting();
        TqvPluginPackageBuilder builder;
        // Lends the local builder to AddPayloads. The pointer is reset on both ways out, as it
        // would dangle once the builder is destroyed.
        FBuilder = &builder;
        TqvPluginPackageComment comment;
        comment.Name = edtPluginName->text().trimmed();
        comment.Timestamp = PluginPackageTimestamp(QDateTime::currentDateTime());
        comment.MajVer = MajVer;
        comment.MinVer = MinVer;
        comment.Build = Build;
        comment.RequireVersion = chkRequireVersion->isChecked();
        comment.RequiredVersion = edtRequiredVersion->text().trimmed();
        comment.Description = MemoText(memDescription);
        comment.RequireTerms = chkRequireTerms->isChecked();
        comment.Terms = MemoText(memTerms);
        builder.SetComment(PluginPackageCommentText(comment));
        // Each section gets its entry, even with nothing ticked; only a cancel ends the loop
        // early.
        for (int s = 0; s < 6 && !FCancel; ++s) {
            const TqvPluginPackageSection& section = PluginPackageSections()[s];
            lblSection->setText(section.Caption);
            pugi::xml_document doc;
            pugi::xml_node root = doc.append_child(section.RootName.toUtf8().constData());
            QStringList lines;
            for (QTreeWidgetItemIterator it(FTrees[s]); *it && !FCancel; ++it)
                if ((*it)->checkState(0) == Qt::Checked)
                    Add(s, *it, root, lines);
            // The lines go into the setting in the form RestoreChecks reads. When the setting is
            // null, for want of a folder to save it in, the export goes on without saving the
            // choices.
            if (setting)
                setting->Properties()->SetValue(section.ConfigName, Value(lines.join(QLatin1String("\r\n"))),
                                                TqvMemoProperty::StaticClass());
            std::ostringstream text;
            doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
            const std::string bytes = text.str();
            builder.Add(section.Entry, QByteArray(bytes.data(), qsizetype(bytes.size())));
            QApplication::processEvents();
        }
        // Nothing is written to AFileName before this point, so a cancel or an error while the
        // sections are built leaves a file already there as it was.
        if (!FCancel) {
            const QByteArray data = builder.Finish();
            WriteFileWhole(AFileName, data);
            written = true;
            AddToActionLog(QStringLiteral("Plugin package exported: ") + AFileName);
        }
        FBuilder = nullptr;
    } catch (...) {
        FBuilder = nullptr;
        PostChanges();
        throw;
    }
    PostChanges();
    return written;
}

void TExportPluginPackageForm::RunExport()
{
    // Event processing during an export could bring a second call; it ends here, as both runs
    // would share FBuilder and the flags.
    if (FExporting)
        return;
    FExporting = true;
    FCancel = false;
    FCancelShown = false;
    bool written = false;
    QString failure;
    try {
        written = ExportTo(FileName);
    } catch (const std::exception& e) {
        failure = ExceptionText(e);
    }
    // Lowered before the steps below, so that reject closes the wizard again instead of only
    // setting FCancel.
    FExporting = false;
    if (!failure.isEmpty()) {
        DialogService()->MessageDlg(failure, mtError, mbOK);
        back();
        return;
    }
    if (!written) {
        // A second press while the export was stopping closes the wizard; after a single press it
        // stays on this page, with Back offered for another try.
        if (FCancelShown) {
            QWizard::reject();
            return;
        }
        lblObject->clear();
        lblCanceled->show();
        lblTryAgain->show();
        ButtonsFor(wpExporting);
        return;
    }
    next();
}
