#pragma once
// The drop-down of the list and tree-list editors: a sizeable popup frame
// (500 x 300, padding 3, a size grip) with an optional search bar
// ("Search:" and SearchEdit, 30 pixels high), a line for an error message
// and the editor's view filling the rest. Keys while it is open: typed
// characters go to the search box when it is shown and not focused, Up and
// Down move the view's current row when the view has no focus, Enter picks
// the current row, Escape closes.
#include <QFrame>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QLabel;
class QLineEdit;
class TqvTreeObject;

// The names of a settings text, one per line, trimmed, empty lines left out.
QStringList SettingLines(const QString& AText);

// Writes the further values a pick copies into the edited item, in one
// posted change group "List Pick"; a failure drops the group and is logged.
void WriteListPick(TqvTreeObject* AOwner, const std::function<void()>& AWrite);

class TqvEditorPopup : public QFrame
{
    Q_OBJECT
public:
    explicit TqvEditorPopup(QWidget* AEditor);

    QWidget* SearchPanel;
    QLineEdit* SearchEdit;
    QLabel* ErrorLabel;
    // The view below the search bar (the popup takes it into its layout).
    void SetView(QAbstractItemView* AView);
    QAbstractItemView* View() const { return FView; }

    // Shows the message above the view (empty: hides the line).
    void ShowError(const QString& AText);
    QString ErrorText() const;
    // Opens below the editor, focusing the search box when it is shown,
    // else the view.
    void DropDown();

    // Enter on the current row.
    std::function<void()> OnEnter;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    bool HandleKey(QKeyEvent* AEvent);
    void MoveRow(int ADelta);
    QWidget* FEditor;
    QAbstractItemView* FView = nullptr;
};
