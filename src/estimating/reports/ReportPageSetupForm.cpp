/*
 * Edits the paper, orientation and distances of a TReportPrintSettings in a modal dialog. Execute
 * builds the dialog, SetSettings fills the widgets, and GetSettings writes them back after OK, so
 * a cancel leaves the caller's settings as they were. The boxes show rounded inches while the
 * settings hold millimetres. GetSettings therefore expects the settings that SetSettings loaded,
 * since it compares the old values with the boxes to tell an edit from mere rounding.
 */
#include "estimating/reports/ReportPageSetupForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPageSize>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Divides on the way into the boxes and multiplies on the way out: 12.7 mm shows as 0.50 in.
constexpr double cMillimetresPerInch = 25.4;

// The papers offered; a view's paper of another name is added to the list.
const QPageSize::PageSizeId cPapers[] = {QPageSize::Letter, QPageSize::Legal,  QPageSize::Tabloid,
                                         QPageSize::Ledger, QPageSize::Executive, QPageSize::A3,
                                         QPageSize::A4,     QPageSize::A5,     QPageSize::B4,
                                         QPageSize::B5};

QDoubleSpinBox* InchBox(QWidget* AParent, const char* AName)
{
    auto* box = new QDoubleSpinBox(AParent);
    box->setObjectName(QString::fromLatin1(AName));
    // Two decimals match the rounding to hundredths in GetSettings; change one and untouched
    // values there would look edited.
    box->setDecimals(2);
    box->setRange(0, 10);
    box->setSingleStep(0.05);
    box->setSuffix(QStringLiteral(" in"));
    return box;
}
}

TReportPageSetupForm::TReportPageSetupForm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("PageSetup"));
    setWindowTitle(QStringLiteral("Page Setup"));
    auto* layout = new QVBoxLayout(this);

    auto* page = new QGroupBox(QStringLiteral("Paper"), this);
    auto* pageForm = new QFormLayout(page);
    cbPaper = new QComboBox(page);
    cbPaper->setObjectName(QStringLiteral("cbPaper"));
    // The user sees the paper's name, while the item's data holds its key, which is what
    // GetSettings stores.
    for (const QPageSize::PageSizeId id : cPapers)
        cbPaper->addItem(QPageSize::name(id), QPageSize::key(id));
    pageForm->addRow(QStringLiteral("Size:"), cbPaper);
    auto* orientation = new QWidget(page);
    auto* orientationLayout = new QHBoxLayout(orientation);
    orientationLayout->setContentsMargins(0, 0, 0, 0);
    // Both radio buttons share one parent, so Qt makes them exclusive: checking one clears the
    // other.
    rbPortrait = new QRadioButton(QStringLiteral("Portrait"), orientation);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("Landscape"), orientation);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    orientationLayout->addWidget(rbPortrait);
    orientationLayout->addWidget(rbLandscape);
    orientationLayout->addStretch();
    pageForm->addRow(QStringLiteral("Orientation:"), orientation);
    layout->addWidget(page);

    auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
    auto* marginsForm = new QFormLayout(margins);
    // The order must stay left, top, right, bottom, because SetSettings and GetSettings pair these
    // boxes with ASettings.Margins by index.
    const char* names[] = {"edLeft", "edTop", "edRight", "edBottom"};
    const char* captions[] = {"Left:", "Top:", "Right:", "Bottom:"};
    for (int i = 0; i < 4; ++i) {
        Margins[i] = InchBox(margins, names[i]);
        marginsForm->addRow(QString::fromLatin1(captions[i]), Margins[i]);
    }
    edHeader = InchBox(margins, "edHeader");
    marginsForm->addRow(QStringLiteral("Header:"), edHeader);
    edFooter = InchBox(margins, "edFooter");
    marginsForm->addRow(QStringLiteral("Footer:"), edFooter);
    layout->addWidget(margins);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TReportPageSetupForm::Execute(QWidget* AOwner, TReportPrintSettings& ASettings)
{
    TReportPageSetupForm form(AOwner);
    form.SetSettings(ASettings);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.GetSettings(ASettings);
    return true;
}

void TReportPageSetupForm::SetSettings(const TReportPrintSettings& ASettings)
{
    // -1 means no match yet; the loop's condition stops the search at the first paper that fits.
    int paper = -1;
    // A paper is named by its key ("Letter") or its name ("US Letter").
    for (int i = 0; i < cbPaper->count() && paper < 0; ++i)
        if (cbPaper->itemData(i).toString().compare(ASettings.PaperName, Qt::CaseInsensitive) == 0
            || cbPaper->itemText(i).compare(ASettings.PaperName, Qt::CaseInsensitive) == 0)
            paper = i;
    // An unlisted name becomes both text and data of a new item, so GetSettings returns the same
    // string. An empty name adds nothing.
    if (paper < 0 && !ASettings.PaperName.isEmpty()) {
        cbPaper->addItem(ASettings.PaperName, ASettings.PaperName);
        paper = cbPaper->count() - 1;
    }
    // With no match and no name, max(0, -1) selects the first item, Letter.
    cbPaper->setCurrentIndex(std::max(0, paper));
    rbLandscape->setChecked(ASettings.Landscape);
    rbPortrait->setChecked(!ASettings.Landscape);
    for (int i = 0; i < 4; ++i)
        Margins[i]->setValue(ASettings.Margins[i] / cMillimetresPerInch);
    edHeader->setValue(ASettings.HeaderMargin / cMillimetresPerInch);
    edFooter->setValue(ASettings.FooterMargin / cMillimetresPerInch);
}

void TReportPageSetupForm::GetSettings(TReportPrintSettings& ASettings) const
{
    // A paper found by its display name comes back as its key, so "US Letter" is stored as
    // "Letter".
    ASettings.PaperName = cbPaper->currentData().toString();
    ASettings.Landscape = rbLandscape->isChecked();
    // Kept in millimetres; a value the box shows unchanged keeps its own.
    const auto mm = [](const QDoubleSpinBox* ABox, double AWas) {
        // Repeats the rounding of the box: 10 mm is 0.3937 in, shown as 0.39. If the box still
        // reads 0.39, the 10 mm is kept; converting it back would give 9.906 mm and shift the
        // margin at each OK.
        const double shown = std::round(AWas / cMillimetresPerInch * 100) / 100;
        // The tolerance absorbs floating-point noise and is far below the smallest possible edit,
        // 0.01 in.
        return std::abs(ABox->value() - shown) < 1e-9 ? AWas : ABox->value() * cMillimetresPerInch;
    };
    for (int i = 0; i < 4; ++i)
        ASettings.Margins[i] = mm(Margins[i], ASettings.Margins[i]);
    ASettings.HeaderMargin = mm(edHeader, ASettings.HeaderMargin);
    ASettings.FooterMargin = mm(edFooter, ASettings.FooterMargin);
}
