/*
 * Edits the title and footnotes of a report in a modal dialog made of two like bands. BuildBand
 * creates the widgets of a band and connects its font and colour buttons, SetSettings loads both
 * bands, and GetSettings reads them back once Execute has seen OK. The chosen font and colour live
 * in FontValue and ColorValue; the buttons merely display them, so ShowBand has to follow a change
 * to either.
 */
#include "estimating/reports/ReportSettingsForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The row number doubles as the index in the Alignment box, so captions and flags must stay in
// step.
const struct
{
    const char* Caption;
    int Alignment;
} cAlignments[] = {{"Left", int(Qt::AlignLeft | Qt::AlignVCenter)},
                   {"Center", int(Qt::AlignHCenter | Qt::AlignVCenter)},
                   {"Right", int(Qt::AlignRight | Qt::AlignVCenter)}};

// Finds the table row with the same horizontal alignment. Right with top alignment gives 2, for
// example; a value that matches no row, such as justified, gives 0, Left.
int AlignmentIndex(int AAlignment)
{
    // The mask drops the vertical bits, which would otherwise make a value with another vertical
    // alignment miss its row.
    const int h = AAlignment & int(Qt::AlignHorizontal_Mask);
    for (int i = 0; i < 3; ++i)
        if ((cAlignments[i].Alignment & int(Qt::AlignHorizontal_Mask)) == h)
            return i;
    return 0;
}
}

TReportSettingsForm::TReportSettingsForm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ReportSettingsForm"));
    setWindowTitle(QStringLiteral("Report Settings"));
    auto* layout = new QVBoxLayout(this);
    // BuildBand has to come first, since the band's Text pointer is null until then.
    BuildBand(Title, QStringLiteral("Report Title"), layout);
    Title.Text->setObjectName(QStringLiteral("edTitle"));
    BuildBand(Footnotes, QStringLiteral("Footnotes"), layout);
    Footnotes.Text->setObjectName(QStringLiteral("edFootnotes"));
    auto* hint = new QLabel(QStringLiteral("Both texts are formulas on the report view: [Name] prints its name."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 420);
}

// Fills ABand with new widgets and adds their group to ALayout. ABand must live as long as the
// dialog, because the click handlers keep its address; Title and Footnotes do, being members.
void TReportSettingsForm::BuildBand(TBandControls& ABand, const QString& ACaption, QVBoxLayout* ALayout)
{
    auto* group = new QGroupBox(ACaption, this);
    auto* form = new QFormLayout(group);
    ABand.Text = new QPlainTextEdit(group);
    ABand.Text->setFixedHeight(60);
    form->addRow(QStringLiteral("Text:"), ABand.Text);
    auto* row = new QHBoxLayout;
    ABand.Font = new QPushButton(group);
    ABand.Color = new QPushButton(group);
    ABand.Transparent = new QCheckBox(QStringLiteral("Transparent"), group);
    row->addWidget(ABand.Font, 1);
    row->addWidget(ABand.Color);
    row->addWidget(ABand.Transparent);
    form->addRow(QStringLiteral("Font:"), row);
    ABand.Alignment = new QComboBox(group);
    // Adding the captions in table order is what lets GetSettings use currentIndex as a row
    // number.
    for (const auto& a : cAlignments)
        ABand.Alignment->addItem(QString::fromLatin1(a.Caption));
    form->addRow(QStringLiteral("Alignment:"), ABand.Alignment);
    ALayout->addWidget(group);
    TBandControls* band = &ABand;
    connect(ABand.Font, &QPushButton::clicked, this, [this, band] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, band->FontValue, this, QStringLiteral("Font"));
        // The font is taken over on OK alone, so a cancelled font dialog changes nothing.
        if (ok) {
            band->FontValue = f;
            ShowBand(*band);
        }
    });
    connect(ABand.Color, &QPushButton::clicked, this, [this, band] {
        const QColor c = QColorDialog::getColor(band->ColorValue, this, QStringLiteral("Color"));
        // A cancelled colour dialog returns an invalid colour, which must not replace the current
        // one.
        if (c.isValid()) {
            band->ColorValue = c;
            // Picking a colour also ends transparency, so the two choices don't contradict each
            // other.
            band->Transparent->setChecked(false);
            ShowBand(*band);
        }
    });
}

void TReportSettingsForm::ShowBand(TBandControls& ABand)
{
    // Gives a caption such as "Arial, 12 pt, bold"; the last part is left out for a font that
    // isn't bold.
    ABand.Font->setText(QStringLiteral("%1, %2 pt%3")
                            .arg(ABand.FontValue.family())
                            .arg(ABand.FontValue.pointSizeF())
                            .arg(ABand.FontValue.bold() ? QStringLiteral(", bold") : QString()));
    ABand.Color->setText(QStringLiteral("Color..."));
    ABand.Color->setStyleSheet(QStringLiteral("background-color: %1").arg(ABand.ColorValue.name()));
}

void TReportSettingsForm::SetSettings(const TReportPrintSettings& s)
{
    Title.Text->setPlainText(s.ReportTitle);
    Title.FontValue = s.TitleFont;
    Title.ColorValue = s.TitleColor;
    Title.Transparent->setChecked(s.TitleTransparent);
    Title.Alignment->setCurrentIndex(AlignmentIndex(s.TitleAlignment));
    Footnotes.Text->setPlainText(s.Footnotes);
    Footnotes.FontValue = s.FootnotesFont;
    Footnotes.ColorValue = s.FootnotesColor;
    Footnotes.Transparent->setChecked(s.FootnotesTransparent);
    Footnotes.Alignment->setCurrentIndex(AlignmentIndex(s.FootnotesAlignment));
    // The captions and the colour swatch are drawn from the stored values, so this comes after
    // both bands are loaded.
    ShowBand(Title);
    ShowBand(Footnotes);
}

void TReportSettingsForm::GetSettings(TReportPrintSettings& s) const
{
    s.ReportTitle = Title.Text->toPlainText();
    s.TitleFont = Title.FontValue;
    s.TitleColor = Title.ColorValue;
    s.TitleTransparent = Title.Transparent->isChecked();
    // A box without a selection has index -1, and the max turns that into Left instead of reading
    // before the table. The stored value takes the table's vertical centring, whatever was loaded.
    s.TitleAlignment = cAlignments[std::max(0, Title.Alignment->currentIndex())].Alignment;
    s.Footnotes = Footnotes.Text->toPlainText();
    s.FootnotesFont = Footnotes.FontValue;
    s.FootnotesColor = Footnotes.ColorValue;
    s.FootnotesTransparent = Footnotes.Transparent->isChecked();
    s.FootnotesAlignment = cAlignments[std::max(0, Footnotes.Alignment->currentIndex())].Alignment;
}

bool TReportSettingsForm::Execute(QWidget* AOwner, TReportPrintSettings& ASettings)
{
    TReportSettingsForm form(AOwner);
    form.SetSettings(ASettings);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.GetSettings(ASettings);
    return true;
}
