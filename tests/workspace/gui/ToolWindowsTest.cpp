// The plan tool windows opened as their commands open them: each has a
// close button in its title bar and closes on one Esc from the control that
// has the focus, as every desktop tool window does.
#include "BookmarkTestSupport.h"
#include "workspace/gui/BatchRenameForm.h"
#include "workspace/gui/LayersForm.h"
#include "workspace/gui/SnapshotForm.h"

#include <QPointer>

namespace qvToolWindowsTest {

class ToolWindowsTest : public BookmarkFixture
{
protected:
    void SetUp() override
    {
        BookmarkFixture::SetUp();
        Marked = NewMarkedBookmark();
    }
    TqvBookmark* Marked = nullptr;
};

TEST_F(ToolWindowsTest, EachHasACloseButtonAndClosesOnOneEsc)
{
    struct Case {
        const char* Name;
        std::function<QWidget*()> Open;
    };
    const Case cases[] = {
        {"Layers", [] { ShowLayersForm(); return static_cast<QWidget*>(LayersForm()); }},
        {"Batch Rename", [] { TBatchRenameForm::Execute(); return static_cast<QWidget*>(TBatchRenameForm::Instance()); }},
        {"Snapshot", [this] { return static_cast<QWidget*>(TSnapshotForm::Execute(Marked)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QPointer<QWidget> window = c.Open();
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->isWindow());
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint)) << "no close button";
        EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint)) << "no title bar";
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The user's Esc goes to whatever has the focus in the window.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window.data(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_TRUE(!window || !window->isVisible()) << "Esc left the window open";
        if (window)
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace qvToolWindowsTest
