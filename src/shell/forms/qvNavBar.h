#pragma once
// The navigation bar: an accordion of groups, each a header button over a
// control container that holds the side panels docked in the group.
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QToolButton;
class QVBoxLayout;
class TqvNavBar;

class TqvNavBarGroup : public QWidget
{
    Q_OBJECT
public:
    explicit TqvNavBarGroup(TqvNavBar* ANavBar);
    ~TqvNavBarGroup() override;

    TqvNavBar* NavBar() const { return FNavBar; }
    // Where the group's panels dock.
    QWidget* Control() const { return FControl; }
    QString Caption() const;
    void SetCaption(const QString& ACaption);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool AValue);
    // Whether the group shows its control (off: a header only).
    bool ShowControl() const { return FShowControl; }
    void SetShowControl(bool AValue);
    int SmallImageIndex() const { return FSmallImageIndex; }
    void SetSmallImageIndex(int AIndex);
    int LargeImageIndex() const { return FLargeImageIndex; }
    void SetLargeImageIndex(int AIndex) { FLargeImageIndex = AIndex; }

signals:
    void GroupExpanded();
    void GroupCollapsed();

private:
    friend class TqvNavBar;
    void UpdateControl();
    TqvNavBar* FNavBar = nullptr;
    QToolButton* FHeader = nullptr;
    QWidget* FControl = nullptr;
    bool FExpanded = true;
    bool FShowControl = false;
    int FSmallImageIndex = -1;
    int FLargeImageIndex = -1;
};

class TqvNavBar : public QWidget
{
    Q_OBJECT
public:
    explicit TqvNavBar(QWidget* AParent = nullptr);
    ~TqvNavBar() override;

    TqvNavBarGroup* AddGroup();
    int GroupCount() const { return int(FGroups.size()); }
    TqvNavBarGroup* Group(int AIndex) const { return FGroups.value(AIndex); }
    int IndexOf(const TqvNavBarGroup* AGroup) const;
    // The active group is expanded and the others collapse (an accordion).
    TqvNavBarGroup* ActiveGroup() const { return FActive; }
    void SetActiveGroup(TqvNavBarGroup* AGroup);
    // The small images the group headers show; returns the new index.
    int AddSmallImage(const QIcon& AIcon);
    QIcon SmallImage(int AIndex) const { return FSmallImages.value(AIndex); }
    int SmallImageCount() const { return int(FSmallImages.size()); }

    // Re-lays out a group after its panels changed; the work area that owns
    // the bar sets the handler. Without one, a group shows exactly when one
    // of its panels is shown.
    std::function<void(TqvNavBarGroup*, bool)> OnUpdateGroup;
    void UpdateGroup(TqvNavBarGroup* AGroup, bool AForce = false);

private:
    friend class TqvNavBarGroup;
    void RemoveGroup(TqvNavBarGroup* AGroup);
    QVBoxLayout* FLayout = nullptr;
    QList<TqvNavBarGroup*> FGroups;
    QList<QIcon> FSmallImages;
    TqvNavBarGroup* FActive = nullptr;
    bool FDestroying = false;
};
