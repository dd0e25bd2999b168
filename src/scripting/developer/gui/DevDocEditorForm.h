#pragma once
// The developer documentation editor: the items below \Developers (help
// sections, topics, objects and their functions, procedures, events and
// properties) as a tree, the focused item's name, declaration, help text and
// sample source in edits, and a preview of its page, which is kept in the
// item's "HTMLSource". A modal dialog opened from "Under The Hood".
#include "model/qvTreeObjects.h"
#include "shell/forms/qvForm.h"

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QsciScintilla;
class TqvcxTreeList;
class TqvcxTreeListNode;

class TDevDocEditorForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TDevDocEditorForm(QWidget* AParent = nullptr);
    ~TDevDocEditorForm() override;

    // Creates the dialog, shows it modally and frees it.
    static void Execute();

    // Unsaved edits: Save and Cancel are enabled exactly while set, the tree
    // exactly while not.
    bool Modified() const { return FModified; }
    void SetModified(bool AValue);

    // Rebuilds the tree from \Developers (made when missing, its "Type" made
    // "Development"), every item below loaded; the first node is focused.
    void LoadDevelopment();
    // Fills the edits from the focused item (its three input properties made
    // when missing) and renders its preview.
    void ShowItem();
    // Writes the edits into the focused item (posted group "Documentation Edit").
    void Save();
    // Asks "Save Changes?" while edits are pending; false keeps the dialog open.
    bool CanClose();
    // The page of the help text with the edits' name, declaration and source;
    // shown in the preview and stored in the focused item's "HTMLSource".
    QString LoadHTML(const QString& AHelpText);
    // The adding entries the focused item's "Type" allows.
    void UpdatePopupMenu();
    // A new item of the kind as the focused item's last child, focused with
    // its name selected (posted group "Settings.Developer.New" + kind).
    void AddItem(const QString& AKind);
    // Deletes the focused item and its node (posted group "Delete Items").
    void DeleteItem();
    void Localize() override;

    TqvTreeObject* FocusedObject() const;

    // ---- Controls ----------------------------------------------------------------------
    TqvcxTreeList* tlDeveloper = nullptr;
    QTextBrowser* devhtml = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblDeclaration = nullptr;
    QLabel* lblHelpString = nullptr;
    QLabel* lblSourceCode = nullptr;
    QLineEdit* devNameEdit = nullptr;
    QLineEdit* devDeclarationEdit = nullptr;
    QPlainTextEdit* devHelpStringedit = nullptr;
    QsciScintilla* devSourcememo = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* miAddHelp = nullptr;
    QAction* miAddHelpTopic = nullptr;
    QAction* miAddObject = nullptr;
    QAction* miAddFunction = nullptr;
    QAction* miAddProcedure = nullptr;
    QAction* miAddEvent = nullptr;
    QAction* miAddProperty = nullptr;
    QAction* miDelete = nullptr;
    QAction* miRefresh = nullptr;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    // Runs a command; a failure is shown, never passed on.
    void Guarded(const std::function<void()>& ACommand);
    // Runs a model change in the posted group AName, or inside the group
    // already opened by the command that runs it.
    void Edit(const QString& AName, const std::function<void()>& AChange);
    void AddNodes(TqvcxTreeListNode* ANode, TqvTreeObject* AObject);
    void StoreHTMLSource(TqvTreeObject* AObject, const QString& APage);

    bool FModified = false;
    bool FFocusHandling = true;
    bool FFilling = false;
    bool FInGroup = false;
};
