#pragma once
// What the bookmark tests share: the side-panel fixture (a job "House" in a
// temporary folder storage, its page "Sheet" shown in a real plan view) with
// a second page "Annex", the job's "Bookmarks" folder, the snapshot windows
// opened through the page-object seam as the program wires it, and helpers
// to drive the bookmark dialog.
#include "../sidebars/SidePanelTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "WhenModal.h"
#include "model/qvImageProperty.h"
#include "model/qvNumberProperty.h"
#include "model/qvPageObjectDialogs.h"
#include "model/qvTextProperty.h"
#include "pages/qvBookmark.h"
#include "workspace/gui/BookmarkForm.h"
#include "workspace/gui/SnapshotForm.h"
#include "workspace/gui/qvWorkspacePageObjectDialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

// The program's snapshot windows behind the page-object seam, counted.
class SnapshotWindowDialogs : public TqvWorkspacePageObjectDialogs
{
public:
    QObject* OpenSnapshotWindow(TqvTreeObject* ABookmark) override
    {
        ++Opened;
        return TqvWorkspacePageObjectDialogs::OpenSnapshotWindow(ABookmark);
    }
    void ShowSnapshotWindow(QObject* AWindow) override
    {
        ++Shown;
        TqvWorkspacePageObjectDialogs::ShowSnapshotWindow(AWindow);
    }
    int Opened = 0;
    int Shown = 0;
};

class BookmarkFixture : public SidePanelFixture
{
protected:
    void SetUp() override
    {
        SidePanelFixture::SetUp();
        SetPageObjectDialogs(&Windows);
        QImage picture(1000, 500, QImage::Format_RGB32);
        picture.fill(Qt::white);
        TqvRasterGraphic graphic(TdxPNGImageClass(), picture);
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            Annex = AddPage(House, maIntoBottom, QStringLiteral("Annex"), &graphic);
            Bookmarks = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Bookmarks"));
        });
        QApplication::processEvents();
    }
    void TearDown() override
    {
        CloseSnapshotWindows();
        SetPageObjectDialogs(nullptr);
        SidePanelFixture::TearDown();
    }

    static QList<TSnapshotForm*> SnapshotWindows()
    {
        QList<TSnapshotForm*> r;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TSnapshotForm*>(w))
                r << f;
        return r;
    }
    static void CloseSnapshotWindows()
    {
        for (TSnapshotForm* f : SnapshotWindows())
            delete f;
    }

    // A bookmark "Roof" on the sheet with a red picture of its own, made
    // outside the undo history.
    TqvBookmark* NewMarkedBookmark()
    {
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        TqvBookmark* marked = nullptr;
        WithoutUndo([&] { marked = NewBookmark(Bookmarks, QStringLiteral("Roof"), Sheet, nullptr, picture); });
        return marked;
    }

    // Resizes the plan view until its drawing area is square (less its
    // scroll bars), so that a square zoom rectangle fills it.
    void MakeViewSquare()
    {
        View->resize(500, 500);
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            const TqvViewMapping& m = View->Image()->Mapping();
            const int d = m.ViewHeight() - m.ViewWidth();
            if (d == 0)
                return;
            View->resize(View->width() + d, View->height());
        }
        QApplication::processEvents();
    }
    // The view's visible page rectangle after it has painted.
    TFloatRect Visible()
    {
        View->InvalidateImage();
        View->MyRefresh();
        QApplication::processEvents();
        return View->Image()->Mapping().BitmapViewingRect();
    }

    // A bookmark made in code: its page, an optional rectangle and snapshot.
    TqvBookmark* NewBookmark(TqvTreeObject* AParent, const QString& AName, TqvPage* APage,
                             const TFloatRect* ALocation = nullptr, const QImage& ASnapshot = QImage())
    {
        TqvBookmark* b = nullptr;
        WithoutUndo([&] { b = MakeBookmark(AParent, AName, APage, ALocation, ASnapshot); });
        return b;
    }
    static TqvBookmark* MakeBookmark(TqvTreeObject* AParent, const QString& AName, TqvPage* APage,
                                           const TFloatRect* ALocation, const QImage& ASnapshot)
    {
        auto* b = TqvTreeObject::New<TqvBookmark>(AParent, false, QStringLiteral("Bookmark"), AName);
        TqvPropertyList* p = b->Properties();
        if (APage)
            p->SetValue(QStringLiteral("Page"), Value(APage->GetGUID()), TqvTextProperty::StaticClass());
        if (ALocation) {
            const TqvClass number = TqvNumberProperty::StaticClass();
            p->SetValue(QStringLiteral("LocationLeft"), Value(ALocation->Left), number);
            p->SetValue(QStringLiteral("LocationTop"), Value(ALocation->Top), number);
            p->SetValue(QStringLiteral("LocationRight"), Value(ALocation->Right), number);
            p->SetValue(QStringLiteral("LocationBottom"), Value(ALocation->Bottom), number);
        }
        if (!ASnapshot.isNull()) {
            TqvRasterGraphic jpeg(TJPEGImageClass(), ASnapshot);
            TqvImageProperty::New(TqvImageProperty::StaticClass(), p, QStringLiteral("Snapshot"), &jpeg);
        }
        return b;
    }

    // Answers the next bookmark dialog: types the name, sets the snapshot
    // box and clicks OK (or Cancel). AShown tells whether one was shown.
    static void AnswerBookmarkDialog(const QString& AName, bool ASnapshot, bool AOk = true, bool* AShown = nullptr)
    {
        whenModal([=](QWidget* w) {
            auto* form = qobject_cast<TBookmarkForm*>(w);
            if (!form) {
                ADD_FAILURE() << "not the bookmark dialog: " << w->metaObject()->className();
                w->close();
                return;
            }
            if (AShown)
                *AShown = true;
            form->BookMarkName->setText(AName);
            form->cbSnapshot->setChecked(ASnapshot);
            QTest::mouseClick(AOk ? form->btnOk : form->btnCancel, Qt::LeftButton);
        });
    }

    SnapshotWindowDialogs Windows;
    TqvPage* Annex = nullptr;
    TqvTreeObject* Bookmarks = nullptr;
};

inline bool Near(const TFloatRect& A, const TFloatRect& B, double ATolerance)
{
    return std::abs(A.Left - B.Left) <= ATolerance && std::abs(A.Top - B.Top) <= ATolerance
           && std::abs(A.Right - B.Right) <= ATolerance && std::abs(A.Bottom - B.Bottom) <= ATolerance;
}

inline std::ostream& operator<<(std::ostream& AOut, const TFloatRect& R)
{
    return AOut << "(" << R.Left << ", " << R.Top << ", " << R.Right << ", " << R.Bottom << ")";
}
