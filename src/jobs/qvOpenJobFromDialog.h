#pragma once
// Opening a job from a dialog (new job wizard, open job dialog, job archive
// import): the dialog is disabled while the current job closes and the new
// one loads, the status line follows every object as it loads or gets its
// type, and the forms are refreshed once at the end.
#include <QString>

class QLabel;
class QWidget;
class TqvTreeObject;

// Closes the open job, then opens AJobPath through the job alias inside the
// change group "Open Job" and posts it, with the broadcaster's messages and
// type application locked and the tree processing messages while it loads.
// Whatever happens, the hooks and flags are cleared, the broadcaster is
// unlocked, told that the alias was linked and refreshes every form, and the
// dialog is enabled again; a failure then goes on to the caller.
// ADialog and AStatusLine may be nil; ALoadingPrefix goes before each path.
void OpenJobFromDialog(const QString& AJobPath, QWidget* ADialog, QLabel* AStatusLine,
                       const QString& ALoadingPrefix = QString());
void OpenJobFromDialog(TqvTreeObject* AJob, QWidget* ADialog, QLabel* AStatusLine,
                       const QString& ALoadingPrefix = QString());

// The first page (a page object, or an item of the type "Page") below
// AObject in tree order, child lists loaded as needed; nil when it holds
// none.
TqvTreeObject* FirstPageBelow(TqvTreeObject* AObject);
// A job just made or imported opens on its first page: the plan view shows
// it and the status bar names it. Nothing without an open job or a page.
void ShowOpenJobsFirstPage();

// Shows the object's full path in the status line and lets the window
// repaint (the load hooks of the routine above).
void ShowLoadingObject(QLabel* AStatusLine, TqvTreeObject* AObject, const QString& APrefix = QString());
