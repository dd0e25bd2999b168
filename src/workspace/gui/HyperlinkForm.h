#pragma once
// "Edit Hyperlink": a draw object links to nothing, a URL or a bookmark of
// the job (a path relative to the job's bookmarks folder).
#include "model/qvObjectGuard.h"
#include "pages/qvDrawObjects.h"
#include "shell/forms/qvForm.h"

class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TqvDrawObject;
class TqvcxTreeListEdit;

class THyperlinkForm : public TqvForm
{
    Q_OBJECT
public:
    explicit THyperlinkForm(QWidget* AParent = nullptr);
    ~THyperlinkForm() override;
    void Localize() override;

    // True on OK (the object's hyperlink written in one change group).
    static bool Execute(TqvDrawObject* ADrawObject);

    QRadioButton* rbNone;
    QRadioButton* rbURL;
    QRadioButton* rbBookmark;
    QLineEdit* edtURL;
    QFrame* pnlBookmark;
    // The bookmark picker: a drop-down tree of "\Job\Bookmarks"; a pick
    // gives the bookmark's path below that folder.
    TqvcxTreeListEdit* FListEdit;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // Nil once the object is destroyed; the dialog then ends with Cancel.
    TqvGuardedRef<TqvDrawObject> FDrawObject;

    // Reads the object's hyperlink into the controls.
    void LoadFrom(TqvDrawObject* ADrawObject);
    // Writes the controls to the object (group "Hyperlink", posted).
    void Save();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
};
