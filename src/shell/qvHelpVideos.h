#pragma once
// Help videos: the "Show Me How" buttons many dialogs carry and the videos
// they play. The video number of a dialog's tag comes from the settings
// object "\Settings\Show Me How"; a tag with several videos has an object of
// its own there whose "Videos" properties name them (the button then drops
// a menu). Numbers of the video table play the video service's embedded
// player, any other number the maker's own player page.
#include <QObject>
#include <QString>
#include <QUrl>

class QAbstractButton;
class QMenu;

// The video number of the tag; -1 when the tag or the settings object is missing.
int GetVideoID(const QString& ATag);
// The video service's identifier of a number of the table; empty when none.
QString VideoServiceID(int AVideoID);
// The address a video number plays: the video service's embedded player for
// a number of the table, else the maker's player page.
QUrl VideoAddress(int AVideoID);
// Plays the video in the player window; -1 does nothing.
void ExecuteVideo(int AVideoID);
// Prepares a dialog's help-video button for a tag or for a video number.
void SetShowMeHowButtonVisible(QAbstractButton* AButton, const QString& ATag);
void SetShowMeHowButtonVisible(QAbstractButton* AButton, int AVideoID);
// The button's video number (its tag); -1 when it has none.
int ShowMeHowTag(const QObject* AObject);
// The button's menu of several videos, nil when it has none.
QMenu* ShowMeHowMenu(const QAbstractButton* AButton);

// The click handlers of the help-video buttons and their menu items.
class TShowMeHowButtonClick : public QObject
{
    Q_OBJECT
public:
    // A button with a menu drops it below its bottom-left corner; a button
    // without one, or a menu item, plays the video of its tag.
    void OnClick(QObject* ASender);
    // Plays the fixed alternative video.
    void OnAltClick(QObject* ASender);
};
// The one instance, alive from program start to end.
TShowMeHowButtonClick* ShowMeHowButtonClick();
