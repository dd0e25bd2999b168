#pragma once
// "Bookmark": asks for the name of a new bookmark of the active page and
// whether it keeps a snapshot of the plan view. The bookmark remembers the
// page by its GUID and the rectangle of it that was in view.
#include "shell/forms/qvForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImageForm;
class TqvBookmark;

class TBookmarkForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TBookmarkForm(QWidget* AParent = nullptr);
    ~TBookmarkForm() override;
    void Localize() override;

    // Creates a bookmark of the active page under AParent, named by the
    // user, in the change group "New Bookmark" (posted), selected. Nil
    // without a parent, without an active page, or when cancelled.
    static TqvBookmark* Execute(TqvTreeObject* AParent);

    QLabel* lblName = nullptr;
    QLineEdit* BookMarkName = nullptr;
    QCheckBox* cbSnapshot = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnShowMeHow = nullptr;

    void btnOkClick();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
};

// The visible part of the page a plan view shows, as the view draws it: the
// page image where it lies in the view and every page object over it, on the
// view's colour, at the view's size less the scroll bars. Null without a
// page.
QImage PlanViewScreenshot(TImageForm* AForm);
