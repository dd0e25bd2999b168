#pragma once
// The button editors of file names, folders and stored files. Each button
// opens its chooser (the file-chooser service) and does nothing on a user-
// or system-locked property:
// - TqvcxFilenameEdit: the chosen file name becomes the edit value;
// - TqvcxFolderEdit: the chosen folder becomes the edit value;
// - TqvcxFileEdit: the chosen file is loaded into the File or LargeFile
//   property itself (group "File Load", posted); its text cannot be typed
//   and the property draws the cell (the file type when it holds one).
#include "editing/editors/qvcxCustomEdit.h"

#include <QPointer>

// Marks an editor while a dialog of its button runs, so that a grid keeps
// the editor open (cButtonDialogOpen).
class TqvButtonDialogScope
{
public:
    explicit TqvButtonDialogScope(QWidget* AEditor);
    ~TqvButtonDialogScope();
    TqvButtonDialogScope(const TqvButtonDialogScope&) = delete;
    TqvButtonDialogScope& operator=(const TqvButtonDialogScope&) = delete;

private:
    QPointer<QWidget> FEditor;
};

class TqvcxFilenameEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxFilenameEdit(QWidget* AParent = nullptr);

protected:
    void DoButtonClick(int AIndex) override;
};

class TqvcxFolderEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxFolderEdit(QWidget* AParent = nullptr);

protected:
    void DoButtonClick(int AIndex) override;
};

class TqvcxFileEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxFileEdit(QWidget* AParent = nullptr);
    // Loads AFileName into the edited File or LargeFile property in the
    // group "File Load"; nothing for other properties.
    void LoadFile(const QString& AFileName);

protected:
    void PropertiesChanged() override;
    void DoButtonClick(int AIndex) override;
    void paintEvent(QPaintEvent* AEvent) override;
};
