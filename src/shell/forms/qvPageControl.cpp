/*
 * Keeps a row of tabs in step with a stack of sheets, where a sheet may be the active page
 * although its tab is hidden. A sheet adds itself to its page control when built and removes
 * itself when destroyed. Those calls and each change of caption or tab visibility lead to
 * UpdateTabs, which builds the row anew from FSheets. A click comes back through TabClicked to
 * SetActivePage, which moves FActive, the stack and the row together and then signals the change.
 */
#include "shell/forms/qvPageControl.h"

#include <QGridLayout>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

// ---- TqvTabSheet -----------------------------------------------------------------

TqvTabSheet::TqvTabSheet(TqvPageControl* APageControl) : QWidget(nullptr), FPageControl(APageControl)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (FPageControl)
        FPageControl->AddSheet(this);
}

TqvTabSheet::~TqvTabSheet()
{
    if (FPageControl)
        FPageControl->RemoveSheet(this);
}

void TqvTabSheet::Detach()
{
    if (!FPageControl)
        return;
    FPageControl->RemoveSheet(this);
    // With the pointer cleared, the destructor that runs later does not remove the sheet a second
    // time.
    FPageControl = nullptr;
}

void TqvTabSheet::SetCaption(const QString& ACaption)
{
    if (FCaption == ACaption)
        return;
    FCaption = ACaption;
    if (FPageControl)
        FPageControl->UpdateTabs();
}

void TqvTabSheet::SetTabVisible(bool AValue)
{
    if (FTabVisible == AValue)
        return;
    FTabVisible = AValue;
    if (FPageControl)
        FPageControl->UpdateTabs();
}

void TqvTabSheet::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    emit SheetShown();
}

void TqvTabSheet::hideEvent(QHideEvent* AEvent)
{
    QWidget::hideEvent(AEvent);
    emit SheetHidden();
}

// ---- TqvPageControl --------------------------------------------------------------

TqvPageControl::TqvPageControl(QWidget* AParent) : QWidget(AParent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FTabBar = new QTabBar(this);
    FTabBar->setDrawBase(true);
    FTabBar->setExpanding(false);
    FTabBar->hide();
    layout->addWidget(FTabBar);
    auto* body = new QWidget(this);
    FStack = new QStackedLayout(body);
    FStack->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body, 1);
    connect(FTabBar, &QTabBar::currentChanged, this, &TqvPageControl::TabClicked);
}

TqvPageControl::~TqvPageControl()
{
    // The sheets are freed with the body; they must not call back in.
    FDestroying = true;
    for (TqvTabSheet* s : FSheets)
        s->FPageControl = nullptr;
    FSheets.clear();
}

int TqvPageControl::IndexOf(const TqvTabSheet* ASheet) const
{
    for (int i = 0; i < FSheets.size(); ++i)
        if (FSheets[i] == ASheet)
            return i;
    return -1;
}

void TqvPageControl::AddSheet(TqvTabSheet* ASheet)
{
    // Listed first, because SetActivePage ignores a sheet that IndexOf cannot find.
    FSheets.append(ASheet);
    FStack->addWidget(ASheet);
    if (!FActive)
        SetActivePage(ASheet);
    UpdateTabs();
}

void TqvPageControl::RemoveSheet(TqvTabSheet* ASheet)
{
    FSheets.removeOne(ASheet);
    FStack->removeWidget(ASheet);
    if (FActive == ASheet) {
        FActive = nullptr;
        if (!FSheets.isEmpty())
            SetActivePage(FSheets.first());
    }
    if (!FDestroying)
        UpdateTabs();
}

void TqvPageControl::SetActivePage(TqvTabSheet* ASheet)
{
    if (ASheet && IndexOf(ASheet) < 0)
        return;
    if (FActive == ASheet)
        return;
    FActive = ASheet;
    if (ASheet)
        FStack->setCurrentWidget(ASheet);
    UpdateTabs();
    emit ActivePageChanged(ASheet);
}

TqvTabSheet* TqvPageControl::FindNextPage(const TqvTabSheet* ASheet, bool AForward) const
{
    const int step = AForward ? 1 : -1;
    // A sheet that is not in the list has index -1: a forward search then starts at 0 and finds
    // the first visible page, while a backward one starts at -2 and ends at once.
    for (int i = IndexOf(ASheet) + step; i >= 0 && i < FSheets.size(); i += step)
        if (FSheets[i]->TabVisible())
            return FSheets[i];
    return nullptr;
}

void TqvPageControl::UpdateTabs()
{
    if (FDestroying)
        return;
    // Removing and adding tabs moves the bar's current index, and each move reaches TabClicked;
    // without the flag a rebuild would change the active page.
    FUpdatingTabs = true;
    while (FTabBar->count() > 0)
        FTabBar->removeTab(0);
    for (TqvTabSheet* s : FSheets)
        if (s->TabVisible()) {
            const int i = FTabBar->addTab(s->Caption());
            // Hidden tabs make tab and sheet numbers differ: with sheets A, B and C and B's tab
            // hidden, C is tab 1 but sheet 2. So the tab carries its sheet's pointer.
            FTabBar->setTabData(i, QVariant::fromValue<void*>(s));
            if (s == FActive)
                FTabBar->setCurrentIndex(i);
        }
    FTabBar->setVisible(FTabBar->count() > 0);
    FUpdatingTabs = false;
}

void TqvPageControl::TabClicked(int AIndex)
{
    if (FUpdatingTabs || AIndex < 0)
        return;
    SetActivePage(static_cast<TqvTabSheet*>(FTabBar->tabData(AIndex).value<void*>()));
}
