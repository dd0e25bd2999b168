// The colour editor and its picker popup: values that are colours or text,
// the painted box, picks through the real popup ("No Colour", a grid colour,
// a custom colour of the settings, "Custom..."), Escape and Enter, and where
// the popup goes near the screen's edges.
#include "ShellTestScope.h"
#include "model/qvSettings.h"
#include "shell/qvColorEdit.h"
#include "shell/qvColorPicker.h"

#include <QApplication>
#include <QPointer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Acts on the picker popup once it is shown.
void WhenPopupShown(std::function<void(TqvColorPickerPopup*)> AAct)
{
    // The picker blocks its caller in a nested event loop, so the tests arm this timer first and
    // then open the popup; the timer fires from inside that call. It lives on the heap because it
    // has to outlast this function.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, AAct] {
        if (auto* popup = qobject_cast<TqvColorPickerPopup*>(QApplication::activePopupWidget())) {
            // Stopped before AAct runs, since the action may run events itself and another tick
            // would act on the popup twice. deleteLater is needed because the timer is still
            // emitting the signal that called this lambda.
            timer->stop();
            timer->deleteLater();
            AAct(popup);
        }
    });
    timer->start();
}

// A shown window with one colour editor in it. The editor is a child of Window and is freed with
// it, so no test deletes Edit.
class ColorPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Window.resize(300, 120);
        Edit = new TqvColorEdit(&Window);
        Edit->setGeometry(10, 10, 120, 28);
        Window.show();
        // A failed assertion here keeps the test body from running, so the tests can rely on a
        // window that is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }
    // The hook is static and shared by every picker. One test installs a lambda that refers to its
    // own local variable, which must not be called after that test has ended.
    void TearDown() override { TqvColorPicker::ChooseCustomColor = nullptr; }

    QWidget Window;
    TqvColorEdit* Edit = nullptr;
    ShellTestScope Scope;
};

} // namespace

TEST_F(ColorPickerTest, ValueReadsAsAColourOrAsNoColour)
{
    // SelectedColor is clNone both for "536870911", which is that colour's number, and for text
    // that is no whole number, such as "12.5". Only ShowsColor tells the two apart, and EditValue
    // keeps the text as it was given.
    const struct
    {
        const char* Text;
        TColor Color;
        bool ShowsColor;
    } cases[] = {
        {"255", 255, true},
        {"536870911", clNone, true},
        {"abc", clNone, false},
        {"", clNone, false},
        {"12.5", clNone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Edit->SetEditValue(QString::fromLatin1(c.Text));
        EXPECT_EQ(Edit->SelectedColor(), c.Color);
        EXPECT_EQ(Edit->ShowsColor(), c.ShowsColor);
        EXPECT_EQ(Edit->EditValue(), QString::fromLatin1(c.Text));
    }
    Edit->SetSelectedColor(clBlue);
    EXPECT_EQ(Edit->EditValue(), QString::number(clBlue));
}

TEST_F(ColorPickerTest, TheBoxIsFilledInsideAGreyFrameAndTextIsDrawnAsText)
{
    // Along the middle row: a grey frame pixel right before the fill.
    auto frameThenFill = [this](QRgb AFill) {
        const QImage shot = Edit->grab().toImage();
        const int y = shot.height() / 2;
        // Starts at 1 because each step also looks at the pixel to its left, and stops at the
        // middle so that only the left edge of the box counts. The masks drop the alpha byte.
        for (int x = 1; x < shot.width() / 2; ++x)
            if ((shot.pixel(x - 1, y) & 0xFFFFFF) == 0x808080 && (shot.pixel(x, y) & 0xFFFFFF) == AFill)
                return true;
        return false;
    };
    // A TColor holds red in its low byte, so this value is 255, while the pixels read from the
    // image hold red in the high byte: 0xFF0000.
    Edit->SetSelectedColor(RGBToColor(255, 0, 0));
    EXPECT_TRUE(frameThenFill(0xFF0000));
    const QImage red = Edit->grab().toImage();
    EXPECT_EQ(red.pixel(red.width() / 2, red.height() / 2) & 0xFFFFFF, 0xFF0000u);

    Edit->SetEditValue(QStringLiteral("abc"));
    const QImage text = Edit->grab().toImage();
    EXPECT_NE(text.pixel(text.width() / 2, text.height() / 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_FALSE(frameThenFill(0xFF0000));
    // The text's own pixels: something darker than the button face.
    bool dark = false;
    // The limit of 100 lies below the frame's grey, 0x80 or 128, so the frame cannot pass for
    // text.
    for (int x = 0; x < text.width() && !dark; ++x)
        dark = qGray(text.pixel(x, text.height() / 2)) < 100;
    EXPECT_TRUE(dark);
}

TEST_F(ColorPickerTest, PicksThroughThePopupAndEscapeLeavesTheColour)
{
    // Connected before the first colour is set, so the list begins with clBlue.
    QList<TColor> changes;
    QObject::connect(Edit, &TqvColorEdit::ColorChanged, [&changes](TColor c) { changes << c; });
    Edit->SetSelectedColor(clBlue);

    // "No Colour" stores clNone.
    WhenPopupShown([](TqvColorPickerPopup* p) {
        ASSERT_NE(p->Picker()->NoColorButton(), nullptr);
        EXPECT_EQ(p->Picker()->NoColorButton()->text(), QStringLiteral("No Colour"));
        p->Picker()->NoColorButton()->click();
    });
    // Returns only when the popup has closed, so the result can be checked on the next line.
    Edit->click();
    EXPECT_EQ(Edit->SelectedColor(), clNone);
    EXPECT_EQ(Edit->EditValue(), QStringLiteral("536870911"));

    // Pure red from the grid is 255.
    WhenPopupShown([](TqvColorPickerPopup* p) {
        QToolButton* red = p->Picker()->ColorButton(RGBToColor(255, 0, 0));
        ASSERT_NE(red, nullptr);
        red->click();
    });
    Edit->click();
    EXPECT_EQ(Edit->EditValue(), QStringLiteral("255"));

    // Escape leaves it; Enter keeps the marked colour.
    WhenPopupShown([](TqvColorPickerPopup* p) { QTest::keyClick(p, Qt::Key_Escape); });
    EXPECT_FALSE(Edit->DropDown());
    EXPECT_EQ(Edit->SelectedColor(), 255);
    WhenPopupShown([](TqvColorPickerPopup* p) { QTest::keyClick(p, Qt::Key_Return); });
    EXPECT_TRUE(Edit->DropDown());
    EXPECT_EQ(Edit->SelectedColor(), 255);
    // Four popups but only two further entries: Escape reports nothing, and neither does Enter on
    // 255, which was already selected, although DropDown returned true for it.
    EXPECT_EQ(changes, (QList<TColor>{clBlue, clNone, 255}));
}

TEST_F(ColorPickerTest, CustomColoursComeFromTheSettingsAndCustomHidesThePopupFirst)
{
    ASSERT_NE(Settings(), nullptr);
    Settings()->CustomColors->AssignQuiet({QStringLiteral("ColorA=123456"), QStringLiteral("ColorB=FFFFFFFF")});
    // The text after "=" is read as hexadecimal, and the entry FFFFFFFF yields no colour, so one
    // of the two remains.
    EXPECT_EQ(CustomColorsFromSettings(), QList<TColor>{0x123456});

    WhenPopupShown([](TqvColorPickerPopup* p) {
        QToolButton* custom = p->Picker()->ColorButton(0x123456);
        ASSERT_NE(custom, nullptr);
        custom->click();
    });
    Edit->click();
    EXPECT_EQ(Edit->SelectedColor(), 0x123456);

    // Starts as true so that the check below also fails if the hook is never called.
    bool popupVisible = true;
    TqvColorPicker::ChooseCustomColor = [&popupVisible](QWidget* APicker, TColor& AColor) {
        popupVisible = APicker->window()->isVisible();
        AColor = RGBToColor(1, 2, 3);
        return true;
    };
    WhenPopupShown([](TqvColorPickerPopup* p) { p->Picker()->CustomButton()->click(); });
    Edit->click();
    EXPECT_FALSE(popupVisible);
    EXPECT_EQ(Edit->SelectedColor(), RGBToColor(1, 2, 3));

    // A cancelled custom dialog cancels the popup.
    TqvColorPicker::ChooseCustomColor = [](QWidget*, TColor&) { return false; };
    WhenPopupShown([](TqvColorPickerPopup* p) { p->Picker()->CustomButton()->click(); });
    // The hook returned false, so the colour of the pick before stays.
    EXPECT_FALSE(Edit->DropDown());
    EXPECT_EQ(Edit->SelectedColor(), RGBToColor(1, 2, 3));
}

TEST_F(ColorPickerTest, PopupStaysInsideTheWorkArea)
{
    // The popup is shifted back by just what is needed on each axis: 1920 - 180 = 1740 for x and
    // 1080 - 220 = 860 for y. A position that fits is returned unchanged.
    const QRect full(0, 0, 1920, 1080);
    const QSize size(180, 220);
    const struct
    {
        QPoint At;
        QPoint Expected;
    } cases[] = {
        {{100, 100}, {100, 100}},
        {{1900, 100}, {1740, 100}},
        {{100, 1070}, {100, 860}},
        {{1915, 1075}, {1740, 860}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorPopupPosition(c.At, size, full), c.Expected);

    // The real popup at the screen's bottom right corner.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect work = screen->availableGeometry();
    // Filled while the popup is open, as it is gone when ExecuteColorPicker returns. It stays
    // empty if no popup appeared.
    QRect shown;
    WhenPopupShown([&shown](TqvColorPickerPopup* p) {
        shown = p->frameGeometry();
        QTest::keyClick(p, Qt::Key_Escape);
    });
    TColor color = clRed;
    // Three pixels from the corner, so the popup would cross both edges if it were not moved.
    EXPECT_FALSE(ExecuteColorPicker(&Window, work.bottomRight() - QPoint(3, 3), color, true));
    EXPECT_EQ(color, clRed);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(work.contains(shown)) << work.width() << "x" << work.height() << " " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                      << shown.height();
}

// A window closed and destroyed from code while its colour editor's popup is
// open takes the popup with it: the pick ends as cancelled and nothing is
// freed twice.
TEST_F(ColorPickerTest, AWindowDestroyedWhileThePopupIsOpenEndsThePick)
{
    auto* owner = new QWidget;
    owner->resize(200, 80);
    auto* edit = new TqvColorEdit(owner);
    edit->setGeometry(10, 10, 120, 28);
    owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner));
    edit->SetSelectedColor(clBlue);
    QPointer<QWidget> watch(owner);
    bool shown = false;
    WhenPopupShown([&](TqvColorPickerPopup*) {
        shown = true;
        // Deletes the editor too, as a child of the window, while its DropDown is still running
        // further up the stack.
        delete watch.data();
    });
    // From here on owner and edit point to freed objects; only watch and shown may be used.
    EXPECT_FALSE(edit->DropDown());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
