#pragma once
// A page control whose tabs can be hidden one by one while their pages stay:
// the active page shows even when its tab is hidden, and the tab row itself
// disappears when no tab is visible. The plan views dock into its sheets.
#include <QList>
#include <QString>
#include <QWidget>

class QStackedLayout;
class QTabBar;
class TqvPageControl;

class TqvTabSheet : public QWidget
{
    Q_OBJECT
public:
    // The sheet is added to APageControl as its last page.
    explicit TqvTabSheet(TqvPageControl* APageControl);
    ~TqvTabSheet() override;

    TqvPageControl* PageControl() const { return FPageControl; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& ACaption);
    bool TabVisible() const { return FTabVisible; }
    virtual void SetTabVisible(bool AValue);

signals:
    // The sheet became the shown page, or stopped being it.
    void SheetShown();
    void SheetHidden();

protected:
    // Leaves the page control at once (a descendant's destructor that must
    // act after the sheet is gone).
    void Detach();
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    friend class TqvPageControl;
    TqvPageControl* FPageControl = nullptr;
    QString FCaption;
    bool FTabVisible = true;
};

class TqvPageControl : public QWidget
{
    Q_OBJECT
public:
    explicit TqvPageControl(QWidget* AParent = nullptr);
    ~TqvPageControl() override;

    int PageCount() const { return int(FSheets.size()); }
    TqvTabSheet* Page(int AIndex) const { return FSheets.value(AIndex); }
    int IndexOf(const TqvTabSheet* ASheet) const;
    TqvTabSheet* ActivePage() const { return FActive; }
    void SetActivePage(TqvTabSheet* ASheet);
    // The nearest page after (AForward) or before ASheet whose tab is
    // visible, without wrapping; nil when there is none.
    TqvTabSheet* FindNextPage(const TqvTabSheet* ASheet, bool AForward) const;
    QTabBar* TabBar() const { return FTabBar; }
    // Rebuilds the tab row from the sheets' captions and tab visibility.
    void UpdateTabs();

signals:
    void ActivePageChanged(TqvTabSheet* ASheet);

private:
    friend class TqvTabSheet;
    void AddSheet(TqvTabSheet* ASheet);
    void RemoveSheet(TqvTabSheet* ASheet);
    void TabClicked(int AIndex);

    QTabBar* FTabBar = nullptr;
    QStackedLayout* FStack = nullptr;
    QList<TqvTabSheet*> FSheets;
    TqvTabSheet* FActive = nullptr;
    bool FUpdatingTabs = false;
    bool FDestroying = false;
};
