// Localizing Qt widgets: name paths for the debug log and the texts each
// control family takes from the language file.
#include "TempDataDir.h"
#include "base/gui/qvLocalizeControls.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <QWizard>
#include <gtest/gtest.h>

namespace {
// Gives each test a small German language file in a folder of its own, and puts the shared
// localization state back afterwards.
class LocalizeControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLocalization();
        SetLanguageFolder(Dir.path());
        // Each line is a number, a tab and a text, and the file must exist before the language is
        // chosen. The doubled backslash writes a backslash and an n into the file. The literal
        // with the umlaut is split because the c of "ck" would be read as part of the hex escape.
        Dir.writeFile(QStringLiteral("Deutsch.qvl"), "1\tDeutsch\n2\tDE\n"
                                                     "100\tName\n101\tSpeichern\n102\tSpeichert die Arbeit\n"
                                                     "103\tZoll\\nMeter\n104\tEinheiten\n"
                                                     "105\tZur\xc3\xbc" "ck\n106\tFertig\n");
        SetLanguage(QStringLiteral("Deutsch"));
    }
    void TearDown() override
    {
        ResetLocalization();
        SetLanguageFolder(QString());
    }
    TempDataDir Dir;
};

TEST_F(LocalizeControlsTest, ControlOriginIsTheNamePathFromTheForm)
{
    // The path joins the object names from the outermost widget inwards and ends with a dot. A
    // null control gives an empty string.
    QWidget form;
    form.setObjectName(QStringLiteral("MainForm"));
    auto* panel = new QWidget(&form);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* button = new QPushButton(panel);
    button->setObjectName(QStringLiteral("OkButton"));
    EXPECT_EQ(ControlOrigin(button), QStringLiteral("MainForm.Panel1.OkButton."));
    EXPECT_EQ(ControlOrigin(nullptr), QString());
}

TEST_F(LocalizeControlsTest, ButtonsAndActionsTakeTextModSetAndHint)
{
    QPushButton label(QStringLiteral("Name:"));
    // Text 100 is "Name" without a colon, so the colon in the result comes from the modifier. The
    // hint number -1 asks for no tool tip.
    LocalizeControl(&label, 100, -1, lmColon);
    EXPECT_EQ(label.text(), QStringLiteral("Name:"));

    QPushButton save(QStringLiteral("Save"));
    save.setToolTip(QStringLiteral("Saves the work"));
    // The ellipsis is added to the caption but not to the tool tip.
    LocalizeControl(&save, 101, 102, lmEllipsis);
    EXPECT_EQ(save.text(), QStringLiteral("Speichern") + cEllipsis);
    EXPECT_EQ(save.toolTip(), QStringLiteral("Speichert die Arbeit"));

    QAction action(QStringLiteral("Save"));
    // 999 is not in the language file, so no tip is set and QAction derives one from its text.
    LocalizeControl(&action, 101, 999);
    EXPECT_EQ(action.text(), QStringLiteral("Speichern"));
    EXPECT_EQ(action.toolTip(), QStringLiteral("Speichern")); // no tip of its own: follows the text
}

TEST_F(LocalizeControlsTest, RadioGroupTakesAllItemsAsOneText)
{
    QGroupBox box(QStringLiteral("Units"));
    QButtonGroup group;
    auto* inches = new QRadioButton(QStringLiteral("Inches"), &box);
    auto* metres = new QRadioButton(QStringLiteral("Meters"), &box);
    group.addButton(inches);
    group.addButton(metres);
    // Text 103 is split at its line break: the first part goes to the first button, the second to
    // the next. Text 104 becomes the title of the box.
    LocalizeControl(&box, &group, 103, 104);
    EXPECT_EQ(inches->text(), QStringLiteral("Zoll"));
    EXPECT_EQ(metres->text(), QStringLiteral("Meter"));
    EXPECT_EQ(box.title(), QStringLiteral("Einheiten"));
}

TEST_F(LocalizeControlsTest, WizardButtonsAndShowMeHow)
{
    QWizard wizard;
    // Qt's own caption depends on the platform's style, so it is read beforehand instead of being
    // written into the test.
    const QString next = wizard.buttonText(QWizard::NextButton);
    // Besides 105 and 106 the numbers are -1 or missing from the file, and such buttons keep their
    // captions.
    LocalizeControl(&wizard, 105, -1, -1, -1, 999, -1, -1, 106);
    EXPECT_EQ(wizard.buttonText(QWizard::BackButton), QStringLiteral("Zur\u00fcck"));
    EXPECT_EQ(wizard.buttonText(QWizard::FinishButton), QStringLiteral("Fertig"));
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), next);

    QPushButton help;
    // A known width, so that a resize by the call would show.
    help.resize(50, 20);
    LocalizeShowMeHow(&help); // "DE": width unchanged
    EXPECT_EQ(help.width(), 50);
    EXPECT_EQ(help.text(), QStringLiteral("Show Me How"));
}
}
