#pragma once
// The plan-view tests' fixture: a real plan view on a page control, shown
// offscreen at a fixed size, with settings, the broadcaster, the pointer
// tools and the plan-view installation of the program, and raster pages
// made from pictures the test draws.
#include "TempDataDir.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "model/qvSettings.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvForm.h"
#include "shell/forms/qvPageControl.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/qvTileRenderer.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvPointerToolsService.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

// A plan view on the page control, shown at the tests' fixed size.
inline TImageForm* NewShownPlanView(TqvPageControl* APages)
{
    auto* view = new TImageForm(APages);
    view->AfterConstruction();
    APages->show();
    view->show();
    view->resize(1000, 800);
    view->Image()->resize(900, 700);
    QApplication::processEvents();
    return view;
}

class PlanViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetActionLogFolder(LogFolder.path());
        InstallFormList();
        InstallPointerTools();
        InstallPlanViews();
        ResetMouseActions();
        Root = TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Job"));
        Config = TqvTreeObject::New<TqvSettings>(nullptr, false, QString(), QStringLiteral("Settings"));
        SetSettings(Config);
        Pages = std::make_unique<TqvPageControl>();
        Pages->resize(1000, 800);
        View = NewShownPlanView(Pages.get());
    }
    void TearDown() override
    {
        ResetMouseActions();
        if (View)
            View->Free();
        Pages.reset();
        SetFActiveImageForm(nullptr);
        SetFActivePage(nullptr);
        ResetMouseActions();
        SetSettings(nullptr);
        // Freeing the test's tree is no change to record.
        LockChanges(true);
        delete Root;
        LockChanges(false);
        delete Config;
        FreeFormList();
        InitializeProgramCore();
        SetActionLogFolder(QString());
    }
    void Set(const QString& AName, const Value& AValue) { Config->SetSetting(AName, AValue, false); }
    // A raster page of the picture, under the job.
    TqvPage* RasterPage(const QImage& APicture, const QString& AName = QStringLiteral("Sheet"))
    {
        TqvRasterGraphic graphic(TdxPNGImageClass(), APicture);
        TqvPage* page = nullptr;
        WithoutUndo([&] { page = AddPage(Root, maIntoBottom, AName, &graphic); });
        return page;
    }
    static QImage Filled(int AWidth, int AHeight, QRgb AColor = qRgb(255, 255, 255))
    {
        QImage i(AWidth, AHeight, QImage::Format_RGB32);
        i.fill(AColor);
        return i;
    }
    QWidget* Viewport() const { return View->Image()->viewport(); }
    // A wheel notch at the view point (up: positive).
    void Wheel(const QPoint& AAt, bool AUp)
    {
        QWheelEvent e(QPointF(AAt), QPointF(Viewport()->mapToGlobal(AAt)), QPoint(), QPoint(0, AUp ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Viewport(), &e);
    }
    void Mouse(QEvent::Type AType, Qt::MouseButton AButton, const QPoint& AAt, Qt::MouseButtons AHeld)
    {
        QMouseEvent e(AType, QPointF(AAt), QPointF(Viewport()->mapToGlobal(AAt)), AButton, AHeld, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &e);
    }
    void Press(Qt::MouseButton B, const QPoint& P) { Mouse(QEvent::MouseButtonPress, B, P, B); }
    void Move(const QPoint& P, Qt::MouseButtons AHeld) { Mouse(QEvent::MouseMove, Qt::NoButton, P, AHeld); }
    void Release(Qt::MouseButton B, const QPoint& P) { Mouse(QEvent::MouseButtonRelease, B, P, Qt::NoButton); }
    QPoint ViewAt(const TFloatPoint& APagePoint) const { return View->PageToView(APagePoint).toPoint(); }
    void Click(const QPoint& AAt)
    {
        Move(AAt, Qt::NoButton);
        Press(Qt::LeftButton, AAt);
        Release(Qt::LeftButton, AAt);
    }
    // Esc as the plan view passes it to the current tool.
    static void Escape()
    {
        int key = qvKeys::VK_ESCAPE;
        bool handled = false;
        PointerTools()->KeyDown(key, 0, handled);
    }
    void Enter()
    {
        QEnterEvent e(QPointF(10, 10), QPointF(10, 10), QPointF(Viewport()->mapToGlobal(QPoint(10, 10))));
        QApplication::sendEvent(Viewport(), &e);
    }

    // Repaints until every tile the view wants has come in.
    void SettleTiles()
    {
        for (int i = 0; i < 200; ++i) {
            Viewport()->repaint();
            if (View->StaticLayerComplete() && View->TileRenderer()->Queued() == 0
                && View->TileRenderer()->Running() == 0 && !View->TileRenderer()->MakingCopies())
                return;
            View->TileRenderer()->WaitForDone();
            QApplication::processEvents();
        }
    }

    TempDataDir LogFolder;
    TqvTreeObject* Root = nullptr;
    TqvSettings* Config = nullptr;
    std::unique_ptr<TqvPageControl> Pages;
    QPointer<TImageForm> View;
};
