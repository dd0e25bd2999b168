// The length entry frame and the scale dialog, offscreen with QTest: the
// frame's tabs, boxes and key filters, the dialog's results by tab and job,
// its OK checks, the auto-scale disclaimer and "Clear Scale".
#include "ScriptedDialogService.h"
#include "ScreenGrab.h"
#include "ShellTestScope.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "pages/gui/DimenFrame.h"
#include "pages/gui/ScaleForm.h"
#include "pages/qvAutoScaleDisclaimer.h"
#include "pages/qvPage.h"
#include "shell/forms/qvForm.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives the frame whichever page a test puts into Page. Null stands for no active page.
class ActivePageTools : public IqvPointerTools
{
public:
    TqvObject* ActivePage() override { return Page; }
    TqvObject* Page = nullptr;
};

// Answers as Agree says and counts the questions. Agreeing by default lets tests of the auto tab
// get past the disclaimer, and the count shows whether OK reached it at all.
class AnsweringDisclaimer : public IqvAutoScaleDisclaimer
{
public:
    bool Execute() override
    {
        ++Asked;
        return Agree;
    }
    bool Agree = true;
    int Asked = 0;
};

// Builds an open job with one page and four units, and installs the page source, the disclaimer
// and the scripted dialogs that the dialog under test works with. The frame tests use the same
// fixture because the frame also reads units, settings and the active page.
class ScaleFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The number format is global, and tests compare formatted lengths such as "2.500", so
        // each one starts from the default format.
        SetNumberFormat(TqvNumberFormat());
        SetPointerTools(&Tools);
        SetAutoScaleDisclaimer(&Disclaimer);
        // The job is built outside the undo history; the dialog then runs in
        // the group the scale command opens before it.
        WithoutUndo([this] {
            TqvTreeObject* units = RootObject()->FindObject(QStringLiteral("\\_Units"));
            for (const char* name : {"CM", "FT", "M", "MM"}) {
                auto* unit = TqvTreeObject::New<TqvItem>(units, false, QString(), QString::fromLatin1(name));
                // FT is the one unit stored as English, so it has to be missing from the frame's
                // list of metric units.
                unit->Properties()->SetValue(QStringLiteral("Measurement Type"),
                                             Value(QString::fromLatin1(name) == QLatin1String("FT")
                                                       ? QStringLiteral("English")
                                                       : QStringLiteral("metric")));
            }
            TqvTreeObject* jobs = RootObject()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"));
            // The dialog takes its measurement type from the open job, so changing House in a test
            // changes which tab comes first.
            Job()->Open(House);
            Page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
            // A resolution in both directions is what makes automatic scaling available. Tests
            // that need it unavailable overwrite this value.
            Page->SetDPI({200, 200, true});
            Tools.Page = Page;
        });
        NewChangeGroup(QStringLiteral("Scale"));
    }
    void TearDown() override
    {
        // A test that deletes the form itself has to set Form to null, or it would be deleted a
        // second time here.
        delete Form;
        Form = nullptr;
        // The installed disclaimer is a member of the fixture, so the global pointer must be
        // dropped before the fixture is destroyed.
        SetAutoScaleDisclaimer(nullptr);
    }
    // A dialog made and shown as Execute does, without the modal loop.
    TScaleForm* Show()
    {
        // Overwrites Form without deleting an earlier one. A test that calls Show again deletes
        // the old form first.
        Form = TqvForm::Create<TScaleForm>();
        Form->show();
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        return Form;
    }
    void SetTab(QWidget* ATab) { Form->DimenFrame1->PageControl->setCurrentWidget(ATab); }
    void TypeAuto(const QString& AText)
    {
        // The tab is chosen first so that the dialog is in auto mode when the text arrives.
        // setEditText accepts texts that are not in the list, which the tests of invalid entries
        // need.
        SetTab(Form->DimenFrame1->tsAuto);
        Form->DimenFrame1->cbAuto->setEditText(AText);
    }
    void ClickOk() { QTest::mouseClick(Form->btnOk, Qt::LeftButton); }
    // A test's own set-up of the job or settings, outside the undo history.
    static void Store(const std::function<void()>& AChange) { WithoutUndo(AChange); }
    // A missing setting counts as true, so reading false proves that something wrote it. The
    // lookup has to ignore case, since tests store the same setting as "AutoDimenOnScale".
    bool AutoDimenSetting() { return Settings()->GetSettingAsBoolean(QStringLiteral("AUTODIMENONSCALE"), true); }

    ActivePageTools Tools;
    AnsweringDisclaimer Disclaimer;
    ScriptedDialogService Dialogs;
    TqvTreeObject* House = nullptr;
    TqvPage* Page = nullptr;
    TScaleForm* Form = nullptr;
    ShellTestScope Shell{ShellTestScope::WithoutShellServices};
};

// ---- The frame --------------------------------------------------------------------------------

using DimenFrameTest = ScaleFormTest;

TEST_F(DimenFrameTest, StandardBoxesGiveFeetAndEchoThemOnTheMessageLine)
{
    TDimenFrame frame;
    frame.Localize();
    struct Case {
        const char *feet, *inches, *top, *bottom;
        double value;
        const char* msg;
    };
    // The value is in feet: 5 feet and 6 1/2 inches are 5 + 6.5 / 12. In the second case the
    // denominator is 0, and the fraction is left out of both the value and the text instead of
    // being divided.
    const Case cases[] = {
        {"5", "6", "1", "2", 5 + 6.5 / 12, "5'6 1/2\""},
        {"5", "6", "1", "0", 5.5, "5'6\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        frame.txtFeet->setText(QString::fromLatin1(c.feet));
        frame.txtInches->setText(QString::fromLatin1(c.inches));
        frame.txtFractionTop->setText(QString::fromLatin1(c.top));
        frame.txtFractionBottom->setText(QString::fromLatin1(c.bottom));
        EXPECT_DOUBLE_EQ(frame.Measurement, c.value);
        EXPECT_EQ(frame.Msg(), QString::fromLatin1(c.msg));
    }
}

TEST_F(DimenFrameTest, FISTextsAndTheirEcho)
{
    TDimenFrame frame;
    frame.PageControl->setCurrentWidget(frame.tsFIS);
    struct Case {
        const char* text;
        double value;
        const char* msg;
    };
    // Digits are read from the right: two for sixteenths of an inch, two for inches, the rest for
    // feet. 50608 is thus 5 feet 6 8/16 inches, 1200 is 12 inches and carries to 1 foot, and a
    // lone 8 is 8/16 inch or 8/192 foot. A decimal point switches to decimal feet, so 1.5 shows as
    // 1-06-00. A negative entry counts as 0.
    const Case cases[] = {
        {"50608", 5 + 6.5 / 12, "5-06-08"}, {"1200", 1, "1-00-00"}, {"8", 8.0 / 192, "0-00-08"},
        {"1.5", 1.5, "1-06-00"},            {"-100", 0, "0-00-00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frame.FISDimen->setText(QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(frame.Measurement, c.value);
        EXPECT_EQ(frame.Msg(), QString::fromLatin1(c.msg));
    }
    // An emptied box reads "0", selected for typing over.
    frame.FISDimen->clear();
    EXPECT_EQ(frame.FISDimen->text(), QStringLiteral("0"));
    EXPECT_EQ(frame.FISDimen->selectedText(), QStringLiteral("0"));
    EXPECT_EQ(frame.Measurement, 0);
    // Metric shows decimals; an infinite value cannot be formatted.
    frame.PageControl->setCurrentWidget(frame.tsMetric);
    frame.DecDimen->setText(QStringLiteral("2.5"));
    EXPECT_EQ(frame.Msg(), QStringLiteral("2.500"));
    // Set directly on the frame, without going through a text box, to reach the branch that fails
    // to format.
    frame.SetMeasurement(std::numeric_limits<double>::infinity());
    EXPECT_EQ(frame.Msg(), QStringLiteral("error"));
    // Choosing a drawing scale clears the message line.
    frame.cbAuto->setCurrentIndex(5);
    EXPECT_EQ(frame.AutoText(), QStringLiteral("1/4\" = 1' 0\""));
    // The line still held "error" from the step before, so an empty text shows that it was really
    // cleared.
    EXPECT_EQ(frame.Msg(), QString());
}

TEST_F(DimenFrameTest, BackToStandardEmptiesBoxesThatHoldNoNonZeroInteger)
{
    TDimenFrame frame;
    // One box for each kind of content: two zeros, a real number and a text that is no number.
    // Only the 3 may survive the trip to the other tab and back.
    frame.txtFeet->setText(QStringLiteral("0"));
    frame.txtInches->setText(QStringLiteral("0"));
    frame.txtFractionTop->setText(QStringLiteral("3"));
    frame.txtFractionBottom->setText(QStringLiteral("x"));
    frame.PageControl->setCurrentWidget(frame.tsFIS);
    frame.FISDimen->setText(QStringLiteral("0"));
    frame.PageControl->setCurrentWidget(frame.tsStandard);
    EXPECT_EQ(frame.txtFeet->text(), QString());
    EXPECT_EQ(frame.txtInches->text(), QString());
    EXPECT_EQ(frame.txtFractionTop->text(), QStringLiteral("3"));
    EXPECT_EQ(frame.txtFractionBottom->text(), QString());
    // The numerator 3 is kept, but with no denominator it adds nothing to the length.
    EXPECT_EQ(frame.Measurement, 0);
    EXPECT_EQ(frame.Msg(), QStringLiteral("0'0\""));
}

TEST_F(DimenFrameTest, KeyFiltersMoveBetweenTheStandardBoxesAndKeepNumbersClean)
{
    TDimenFrame frame;
    frame.show();
    frame.activateWindow();
    // hasFocus is true only inside the active window, so the focus checks below would fail without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.txtFeet->setFocus();
    QTest::keyClicks(frame.txtFeet, QStringLiteral("12"));
    // A separator is not typed but moves on to the next box. Slash, space and minus are each tried
    // from a different box.
    QTest::keyClick(frame.txtFeet, '/');
    EXPECT_EQ(frame.txtFeet->text(), QStringLiteral("12"));
    EXPECT_TRUE(frame.txtInches->hasFocus());
    // The letter is dropped and, unlike a separator, leaves the focus where it is.
    QTest::keyClicks(frame.txtInches, QStringLiteral("6a"));
    EXPECT_EQ(frame.txtInches->text(), QStringLiteral("6"));
    QTest::keyClick(frame.txtInches, Qt::Key_Space);
    EXPECT_TRUE(frame.txtFractionTop->hasFocus());
    QTest::keyClick(frame.txtFractionTop, '-');
    EXPECT_TRUE(frame.txtFractionBottom->hasFocus());
    // Return in the last box goes round to the first one.
    QTest::keyClick(frame.txtFractionBottom, Qt::Key_Return);
    EXPECT_TRUE(frame.txtFeet->hasFocus());
    EXPECT_EQ(frame.txtFeet->selectedText(), QStringLiteral("12")); // ready to type over
    // End drops the selection first. Without it Backspace would delete the whole "12" instead of
    // only the 2.
    QTest::keyClick(frame.txtFeet, Qt::Key_End);
    QTest::keyClick(frame.txtFeet, Qt::Key_Backspace);
    EXPECT_EQ(frame.txtFeet->text(), QStringLiteral("1"));
    // 1 foot from the shortened box plus 6 inches, with the empty fraction counting as nothing.
    EXPECT_DOUBLE_EQ(frame.Measurement, 1.5);

    frame.PageControl->setCurrentWidget(frame.tsMetric);
    // There is only one box for the number on this tab, so the slash is simply dropped like the
    // letter.
    QTest::keyClicks(frame.DecDimen, QStringLiteral("1x.5/"));
    EXPECT_EQ(frame.DecDimen->text(), QStringLiteral("1.5"));
    frame.PageControl->setCurrentWidget(frame.tsFIS);
    // Clearing leaves a selected "0", which the first typed digit replaces. The result is
    // therefore "123" and not "0123".
    frame.FISDimen->clear();
    QTest::keyClicks(frame.FISDimen, QStringLiteral("1-2 3"));
    EXPECT_EQ(frame.FISDimen->text(), QStringLiteral("123"));
}

// Keys that type no character are the box's or the window's: the clipboard
// keys and select-all work in every length box, whatever its filter.
TEST_F(DimenFrameTest, ClipboardKeysWorkInEveryLengthBox)
{
    TDimenFrame frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    struct Case {
        QWidget* tab;
        QLineEdit* box;
    };
    const Case cases[] = {{frame.tsStandard, frame.txtFeet},      {frame.tsStandard, frame.txtInches},
                          {frame.tsStandard, frame.txtFractionTop}, {frame.tsFIS, frame.FISDimen},
                          {frame.tsMetric, frame.DecDimen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        // The tab has to be in front before its box can take the focus.
        frame.PageControl->setCurrentWidget(c.tab);
        c.box->setFocus();
        c.box->setText(QStringLiteral("12"));
        QTest::keyClick(c.box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(c.box->selectedText(), QStringLiteral("12")) << "Ctrl+A selects";
        // Emptied so that the "12" read next can only have come from Ctrl+C.
        QApplication::clipboard()->clear();
        QTest::keyClick(c.box, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("12")) << "Ctrl+C copies";
        // A different number from the one in the box. A result of "25" shows that pasting replaced
        // the selection and did not add to the old text.
        QApplication::clipboard()->setText(QStringLiteral("25"));
        QTest::keyClick(c.box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.box->text(), QStringLiteral("25")) << "Ctrl+V pastes over the selection";
        // The box still refuses letters.
        QTest::keyClicks(c.box, QStringLiteral("x"));
        EXPECT_EQ(c.box->text(), QStringLiteral("25"));
    }
}

TEST_F(DimenFrameTest, UnitsAreTheMetricUnitsWithTheDefaultSelected)
{
    {
        TDimenFrame frame;
        QStringList units;
        for (int i = 0; i < frame.cmbUnits->count(); ++i)
            units << frame.cmbUnits->itemText(i);
        // FT is left out because its measurement type is English, and M is selected as long as no
        // default unit is stored.
        EXPECT_EQ(units, QStringList({"CM", "M", "MM"}));
        EXPECT_EQ(frame.cmbUnits->currentText(), QStringLiteral("M"));
    }
    Store([] { Settings()->SetSetting(QStringLiteral("DefaultMetricUnits"), Value(QStringLiteral("MM"))); });
    // The default unit is read when a frame is built, so a new frame is needed after each change
    // of the setting.
    EXPECT_EQ(TDimenFrame().cmbUnits->currentText(), QStringLiteral("MM"));
    // KM is not among the job's units, so the selection has to fall back to M.
    Store([] { Settings()->SetSetting(QStringLiteral("DefaultMetricUnits"), Value(QStringLiteral("KM"))); });
    EXPECT_EQ(TDimenFrame().cmbUnits->currentText(), QStringLiteral("M"));
}

TEST_F(DimenFrameTest, AutoListNeedsAPageWithDPIBothWays)
{
    struct Case {
        TDPI dpi;
        bool page;
        bool enabled;
    };
    // Both directions must have a resolution: 200 x 0 is refused even though its flag is true. The
    // last case has a good resolution but no active page, which is refused as well.
    const Case cases[] = {{{200, 200, true}, true, true}, {{200, 0, true}, true, false},
                          {{0, 0, false}, true, false}, {{200, 200, true}, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi.Y);
        // Page and resolution have to be in place before the frame is built, since it decides then
        // whether the list can be used.
        Page->SetDPI(c.dpi);
        Tools.Page = c.page ? Page : nullptr;
        TDimenFrame frame;
        frame.Localize();
        EXPECT_EQ(frame.cbAuto->isEnabled(), c.enabled);
        EXPECT_EQ(frame.lblWarn->text().startsWith(QStringLiteral("WARNING: Automatic setting of scale")), c.enabled);
        if (!c.enabled) {
            EXPECT_EQ(frame.lblWarn->text(), QStringLiteral("Unable to automatically scale this page."));
        }
    }
    // The last case left no active page, so this also shows that the list is filled even when it
    // is disabled.
    EXPECT_EQ(TDimenFrame().cbAuto->count(), 34);
}

// ---- The dialog -------------------------------------------------------------------------------

TEST_F(ScaleFormTest, ExecuteReturnsTheTypedLengthInFeetWithTheDialogsLogLines)
{
    // Armed before Execute, which blocks in its modal loop until this callback has closed the
    // dialog.
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TScaleForm*>(w);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Scale"));
        EXPECT_EQ(form->DimenFrame1->PageControl->currentWidget(), form->DimenFrame1->tsStandard);
        EXPECT_TRUE(form->cbAutoCreateDimen->isChecked());
        EXPECT_FALSE(form->cbApplyToAll->isChecked());
        QTest::keyClicks(form->DimenFrame1->txtFeet, QStringLiteral("12"));
        QTest::keyClicks(form->DimenFrame1->txtInches, QStringLiteral("6"));
        form->cbAutoCreateDimen->setChecked(false);
        QTest::mouseClick(form->btnOk, Qt::LeftButton);
    });
    double measurement = 0;
    // The results start with values other than the expected ones, a text here and true below, so
    // the checks prove that Execute writes them even when the answer is empty or false.
    QString autoScale = QStringLiteral("x"), units, type;
    bool applyToAll = true, createDimen = true;
    ASSERT_TRUE(TScaleForm::Execute(measurement, autoScale, applyToAll, createDimen, units, type));
    // 12 feet and 6 inches are 12 + 6 / 12 = 12.5 feet.
    EXPECT_DOUBLE_EQ(measurement, 12.5);
    EXPECT_EQ(autoScale, QString());
    EXPECT_FALSE(applyToAll);
    EXPECT_FALSE(createDimen);
    EXPECT_EQ(units, QStringLiteral("FT"));
    EXPECT_EQ(type, QStringLiteral("English"));
    EXPECT_FALSE(AutoDimenSetting()); // written from the box
    const QString log = GetActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Scale Form Shown")));
    EXPECT_TRUE(log.contains(QStringLiteral("Scale Form Closed")));

    // The outputs are not checked after Cancel; only the false result matters to the caller.
    whenModal([](QWidget* w) { QTest::mouseClick(static_cast<TScaleForm*>(w)->btnCancel, Qt::LeftButton); });
    EXPECT_FALSE(TScaleForm::Execute(measurement, autoScale, applyToAll, createDimen, units, type));
}

// Esc in a length box closes the dialog as Cancel does, on every tab.
TEST_F(ScaleFormTest, EscInALengthBoxCancelsTheDialog)
{
    // The names are the object names of the tabs, by which findChild looks them up inside the
    // callback.
    for (const char* tab : {"tsStandard", "tsFIS", "tsMetric"}) {
        SCOPED_TRACE(tab);
        bool typed = false;
        // Capturing by reference works because Execute does not return before the callback has
        // closed the dialog, so the locals are still alive.
        whenModal([&](QWidget* w) {
            auto* form = qobject_cast<TScaleForm*>(w);
            ASSERT_TRUE(form);
            TDimenFrame* frame = form->DimenFrame1;
            frame->PageControl->setCurrentWidget(frame->findChild<QWidget*>(QString::fromLatin1(tab)));
            QLineEdit* box = frame->PageControl->currentWidget()->findChild<QLineEdit*>();
            ASSERT_TRUE(box);
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("12"));
            // Only the end is compared, so text already standing in the box does not matter. The
            // check makes sure that the keys reached this box before Esc is tried in it.
            typed = box->text().endsWith(QStringLiteral("12"));
            GrabScreenForReview(QStringLiteral("scale-dialog-") + QString::fromLatin1(tab), form);
            QTest::keyClick(box, Qt::Key_Escape);
            // Had the box swallowed Esc, the test closes the dialog as OK.
            if (form->isVisible())
                QTest::mouseClick(form->btnOk, Qt::LeftButton);
        });
        double measurement = 0;
        QString autoScale, units, type;
        bool applyToAll = false, createDimen = false;
        EXPECT_FALSE(TScaleForm::Execute(measurement, autoScale, applyToAll, createDimen, units, type))
            << "Esc closed the dialog as cancelled";
        // Also fails when the callback stopped early at one of its own assertions, which end only
        // the callback and not the test.
        EXPECT_TRUE(typed);
    }
}

TEST_F(ScaleFormTest, TheFirstTabFollowsTheJobsMeasurementType)
{
    struct Case {
        const char* type;
        const char* display;
        const char* tab;
    };
    // For an English job the display type chooses between the standard tab and the FIS tab.
    // Another measurement type leads to the metric tab, and the display type is then ignored, as
    // the third case shows.
    const Case cases[] = {{"English", "English", "tsStandard"},
                          {"English", "FIS", "tsFIS"},
                          {"Metric", "FIS", "tsMetric"},
                          {"english", "English", "tsMetric"}}; // compared exactly
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.display);
        Store([&] {
            House->SetMeasurementType(QString::fromLatin1(c.type));
            House->SetEnglishDisplayType(QString::fromLatin1(c.display));
        });
        // The first tab is chosen while the dialog is being opened, so each case needs a new form.
        Show();
        EXPECT_EQ(Form->DimenFrame1->PageControl->currentWidget()->objectName(), QString::fromLatin1(c.tab));
        delete Form;
        Form = nullptr;
    }
}

TEST_F(ScaleFormTest, DrawingScalesPassTheCheckAndOthersGiveInvalidEntry)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // Both a feet-and-inches scale and a plain ratio are accepted. A scale whose right side is
    // zero is refused just like a text that is no scale.
    const Case cases[] = {{"1/4\" = 1' 0\"", true}, {"1 : 100", true}, {"1/4\" = 0\"", false}, {"abc", false}};
    Store([] { Settings()->SetSetting(QStringLiteral("AutoDimenOnScale"), Value(true)); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Show();
        TypeAuto(QString::fromLatin1(c.text));
        EXPECT_FALSE(Form->cbAutoCreateDimen->isEnabled());
        // A disabled box can still be changed from code. Unticking it makes the write visible: the
        // setting turns false only if OK gets as far as storing it.
        Form->cbAutoCreateDimen->setChecked(false);
        Dialogs.Messages.clear();
        ClickOk();
        // mrNone means that the dialog stays open for another try.
        EXPECT_EQ(Form->ModalResult(), c.accepted ? int(mrOk) : int(mrNone));
        EXPECT_EQ(Dialogs.Messages, c.accepted ? QStringList() : QStringList({"Invalid entry"}));
        // A rejected text stops before the setting.
        EXPECT_EQ(AutoDimenSetting(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(Form->AutoScaleText(), QString::fromLatin1(c.text));
        }
        // An accepted case has stored false, so the setting goes back to true before the next case
        // relies on it.
        Store([] { Settings()->SetSetting(QStringLiteral("AutoDimenOnScale"), Value(true)); });
        delete Form;
        Form = nullptr;
    }
    // One question for each of the four cases. The disclaimer therefore comes before the check of
    // the text, since the two invalid texts were asked about as well.
    EXPECT_EQ(Disclaimer.Asked, 4);
}

TEST_F(ScaleFormTest, AnInvalidEntryWithApplyToAllAsksNoFurther)
{
    Show();
    TypeAuto(QStringLiteral("abc"));
    Form->cbApplyToAll->setChecked(true);
    Form->cbAutoCreateDimen->setChecked(false);
    // This answer must stay unused. If the apply-to-all warning did appear, it would be accepted,
    // and both the recorded call and the stored setting would show it.
    Dialogs.answer(mrOk);
    ClickOk();
    // Plain notices are recorded in Messages and questions in Calls, which is why the two are
    // checked separately.
    EXPECT_EQ(Dialogs.Messages, QStringList({"Invalid entry"}));
    EXPECT_TRUE(Dialogs.Calls.isEmpty()); // no apply-to-all warning
    EXPECT_TRUE(AutoDimenSetting());      // and no setting written
    EXPECT_EQ(Form->ModalResult(), int(mrNone));
}

TEST_F(ScaleFormTest, AutoUnitsOnAMetricJob)
{
    Store([this] { House->SetMeasurementType(QStringLiteral("Metric")); });
    struct Case {
        const char* text;
        const char* units;
        const char* type;
    };
    // The scale's own notation decides the units, not the job: a ratio gives the metric unit M,
    // while a scale in feet and inches gives FT and English even though the job is metric.
    const Case cases[] = {{"1 : 50", "M", "Metric"}, {"1/8\" = 1' 0\"", "FT", "English"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The case is captured by reference, which is fine because the callback runs during
        // Execute, within the same pass of the loop.
        whenModal([&c](QWidget* w) {
            auto* form = static_cast<TScaleForm*>(w);
            form->DimenFrame1->PageControl->setCurrentWidget(form->DimenFrame1->tsAuto);
            form->DimenFrame1->cbAuto->setEditText(QString::fromLatin1(c.text));
            QTest::mouseClick(form->btnOk, Qt::LeftButton);
        });
        double measurement = 0;
        QString autoScale, units, type;
        bool applyToAll = false, createDimen = false;
        ASSERT_TRUE(TScaleForm::Execute(measurement, autoScale, applyToAll, createDimen, units, type));
        EXPECT_EQ(autoScale, QString::fromLatin1(c.text));
        EXPECT_EQ(units, QString::fromLatin1(c.units));
        EXPECT_EQ(type, QString::fromLatin1(c.type));
    }
}

TEST_F(ScaleFormTest, MetricTabGivesTheChosenUnit)
{
    Store([this] { House->SetMeasurementType(QStringLiteral("Metric")); });
    Show();
    EXPECT_EQ(Form->DimenFrame1->PageControl->currentWidget(), Form->DimenFrame1->tsMetric);
    Form->DimenFrame1->DecDimen->setText(QStringLiteral("2.5"));
    Form->DimenFrame1->cmbUnits->setCurrentText(QStringLiteral("CM"));
    // The length stays in the chosen unit, 2.5 CM here, and is not converted to feet. The caller
    // needs GetUnits to interpret it.
    EXPECT_DOUBLE_EQ(double(Form->FMeasurement), 2.5);
    QString units, type;
    Form->GetUnits(units, type);
    EXPECT_EQ(units, QStringLiteral("CM"));
    EXPECT_EQ(type, QStringLiteral("Metric"));
    // A tab change takes the length the frame recomputed.
    SetTab(Form->DimenFrame1->tsStandard);
    // The boxes of the standard tab are empty, so the recomputed length is 0 and the 2.5 from the
    // metric tab is gone.
    EXPECT_EQ(double(Form->FMeasurement), 0);
}

TEST_F(ScaleFormTest, ARefusedDisclaimerKeepsTheDialogOpenAndTheSettingUnchanged)
{
    Disclaimer.Agree = false;
    Show();
    // The text is a valid scale, so the refusal is the only thing that can stop OK here.
    TypeAuto(QStringLiteral("1 : 100"));
    Form->cbAutoCreateDimen->setChecked(false);
    ClickOk();
    EXPECT_EQ(Disclaimer.Asked, 1);
    EXPECT_EQ(Form->ModalResult(), int(mrNone));
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    // The box was unticked before OK, so a setting that is still true shows that the refusal came
    // before it was stored.
    EXPECT_TRUE(AutoDimenSetting());
}

TEST_F(ScaleFormTest, TheDefaultDisclaimerAsksThroughTheDialogService)
{
    // Null brings back the built-in disclaimer in place of the fixture's counting one.
    SetAutoScaleDisclaimer(nullptr);
    Dialogs.answer(mrNo);
    EXPECT_FALSE(AutoScaleDisclaimer()->Execute());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith(QStringLiteral("DISCLAIMER: Automatic setting of scale")));
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(Dialogs.Calls[0].CheckText, QStringLiteral("Do not show this again."));
    // Agreeing with the box ticked: not asked again.
    Dialogs.answer(mrYes, true);
    EXPECT_TRUE(AutoScaleDisclaimer()->Execute());
    // No answer is scripted for this call, because the ticked box must have been remembered from
    // the one before.
    EXPECT_TRUE(AutoScaleDisclaimer()->Execute());
    // The refusal and the first agreement make two calls; the last Execute added none. The refusal
    // was not remembered, otherwise the second question would not have appeared.
    EXPECT_EQ(Dialogs.Calls.size(), 2);
}

TEST_F(ScaleFormTest, ApplyToAllWarnsAndCancelKeepsTheDialogOpen)
{
    Show();
    Form->DimenFrame1->txtFeet->setText(QStringLiteral("10"));
    Form->cbApplyToAll->setChecked(true);
    // Cancelling the warning ends only this press of OK. Length and ticks stay as they are, so the
    // second press below asks again and can then succeed.
    Dialogs.answer(mrCancel);
    ClickOk();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("WARNING: Applying this scale to all pages may cause errors in measurements and "
                             "calculations if all pages are not truly at the same scale.  If a page doesn't support "
                             "DPI, it will not be auto scaled.\r\n\r\nDo you want to continue?"));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtWarning);
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbOK | mbCancel);
    EXPECT_EQ(Form->ModalResult(), int(mrNone));
    Dialogs.answer(mrOk);
    ClickOk();
    EXPECT_EQ(Form->ModalResult(), int(mrOk));
}

TEST_F(ScaleFormTest, OkIsDisabledOnAnAutoTabThatCannotScale)
{
    // Set before the dialog is shown, because the frame looks at the page's resolution when it is
    // built.
    Page->SetDPI({0, 0, false});
    Show();
    SetTab(Form->DimenFrame1->tsAuto);
    EXPECT_FALSE(Form->btnOk->isEnabled());
    EXPECT_FALSE(Form->cbAutoCreateDimen->isEnabled());
    // The buttons are set again on each change of tab, so leaving the auto tab has to enable both
    // of them.
    SetTab(Form->DimenFrame1->tsFIS);
    EXPECT_TRUE(Form->btnOk->isEnabled());
    EXPECT_TRUE(Form->cbAutoCreateDimen->isEnabled());
}

TEST_F(ScaleFormTest, ClearScaleEmptiesBothScalesInOneUndoableGroup)
{
    // The two scales differ so that the check after the undo can tell X from Y. They are stored
    // outside the undo history, so undoing cannot go back past them.
    Store([this] {
        Page->SetScaleX(48);
        Page->SetScaleY(24);
    });
    Show();
    ASSERT_TRUE(Form->btnClearScale->isVisible());
    // No must leave both the scale and the dialog as they were.
    Dialogs.answer(mrNo);
    QTest::mouseClick(Form->btnClearScale, Qt::LeftButton);
    EXPECT_TRUE(Page->IsScaled());
    EXPECT_EQ(Form->ModalResult(), int(mrNone));

    Dialogs.answer(mrYes);
    QTest::mouseClick(Form->btnClearScale, Qt::LeftButton);
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("Are you sure you want to clear the scale on the current page?"));
    EXPECT_EQ(Dialogs.Calls.last().Buttons, mbYes | mbNo);
    EXPECT_FALSE(Page->IsScaled());
    // Clearing closes the dialog with the cancel result, so the caller does not take the boxes'
    // content as a new scale to set.
    EXPECT_EQ(Form->ModalResult(), int(mrCancel));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Clear Scale"));
    // One call has to bring back both directions, which works only if they were cleared in the
    // same change group.
    CancelChanges();
    EXPECT_EQ(Page->GetScaleX(), 48);
    EXPECT_EQ(Page->GetScaleY(), 24);
}

// True when every pixel of the rectangle has the colour of its first one.
bool Plain(const QImage& AImage, const QRect& ARect)
{
    // The rectangle must not be empty and must lie inside the image. The loops run up to and
    // including bottom and right, because QRect counts those as its last row and column.
    const QRgb first = AImage.pixel(ARect.topLeft());
    for (int y = ARect.top(); y <= ARect.bottom(); ++y)
        for (int x = ARect.left(); x <= ARect.right(); ++x)
            if (AImage.pixel(x, y) != first)
                return false;
    return true;
}

TEST_F(ScaleFormTest, AGrabShowsClearScaleOnlyOnAScaledPage)
{
    for (const bool scaled : {true, false}) {
        SCOPED_TRACE(scaled);
        // A scale of 0 counts as not scaled, so 48 should show the button and 0 should hide it.
        Store([&] { Page->SetScaleX(scaled ? 48 : 0); });
        Show();
        EXPECT_EQ(Form->btnClearScale->isVisible(), scaled);
        // Used as pixel positions in the grab of the form. That fits as long as the button is a
        // direct child of the form and the grab has one pixel per unit.
        const QRect r = Form->btnClearScale->geometry();
        // A hidden button must still have its place in the layout, otherwise there would be no
        // area to examine in the unscaled case.
        ASSERT_FALSE(r.isEmpty());
        const QImage grab = Form->grab().toImage();
        // A drawn button has a caption and so more than one colour in its area. One single colour
        // means that nothing was painted there.
        EXPECT_EQ(Plain(grab, r), !scaled);
        // The background beside the buttons is plain either way.
        EXPECT_EQ(grab.pixel(r.topLeft()), grab.pixel(QPoint(r.left(), Form->DimenFrame1->geometry().bottom() + 1)));
        delete Form;
        Form = nullptr;
    }
}

TEST_F(ScaleFormTest, TextsAreLocalizedByTheirIds)
{
    Show();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Scale"));
    EXPECT_EQ(Form->cbApplyToAll->text(), QStringLiteral("Apply Scale to all pages."));
    EXPECT_EQ(Form->btnShowMeHow->text(), QStringLiteral("Show Me How"));
    // Texts are taken when a form is created, so the first form is removed and Show makes a new
    // one after the language switch.
    delete Form;
    Form = nullptr;

    TempDataDir languages;
    // The ids cover the frame's labels as well as the dialog's own texts, so the checks below show
    // that localizing the dialog reaches the frame inside it.
    languages.writeFile(QStringLiteral("Test.qvl"), "1\tTest\n2\tTS\n"
                                                    "38000\tFt\n38001\tIn\n38002\tFr\n"
                                                    "38006\tAll pages\n38007\tDimension line\n"
                                                    "38008\tMassstab\n38009\tClear\n");
    SetLanguageFolder(languages.path());
    SetLanguage(QStringLiteral("Test"));
    Show();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Massstab"));
    EXPECT_EQ(Form->cbApplyToAll->text(), QStringLiteral("All pages"));
    EXPECT_EQ(Form->cbAutoCreateDimen->text(), QStringLiteral("Dimension line"));
    EXPECT_EQ(Form->btnClearScale->text(), QStringLiteral("Clear"));
    EXPECT_EQ(Form->DimenFrame1->lblFeet->text(), QStringLiteral("Ft"));
    EXPECT_EQ(Form->DimenFrame1->lblInch->text(), QStringLiteral("In"));
    EXPECT_EQ(Form->DimenFrame1->lblFraction->text(), QStringLiteral("Fr"));
    delete Form;
    Form = nullptr;
    // The language outlives the test. It is put back so that later tests see the default texts and
    // nothing points to the temporary folder once that is removed.
    ResetLocalization();
    SetLanguageFolder(QString());
}

} // namespace
