#pragma once
// Answers a file dialog of our own (not the desktop's) as a user typing
// into its name box, or a folder dialog. Header only, as the widget tests
// alone use it.
#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

// Goes to the folder of the first of AFiles, types their names (one name,
// or several each in quotes) and accepts. A selection left in the file list
// is cleared first, as typing clears it: the dialog would otherwise take
// the selected file (and ask, with no one to answer, whether to replace
// it). A dialog that stays open is a test failure and is closed.
inline void AnswerFileDialog(QFileDialog* ADialog, const QStringList& AFiles)
{
    ASSERT_NE(ADialog, nullptr);
    ASSERT_FALSE(AFiles.isEmpty());
    ADialog->setDirectory(QFileInfo(AFiles.first()).absolutePath());
    // The list and the detail views share one selection.
    if (auto* view = ADialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
        view->selectionModel()->clear();
    QStringList names;
    for (const QString& file : AFiles)
        names << QLatin1Char('"') + QFileInfo(file).fileName() + QLatin1Char('"');
    // The name box keeps what is typed while it has the focus, where
    // selectFile would leave it alone.
    auto* edit = ADialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(AFiles.size() == 1 ? QFileInfo(AFiles.first()).fileName() : names.join(QLatin1Char(' ')));
    QMetaObject::invokeMethod(ADialog, "accept");
    if (ADialog->isVisible()) {
        ADD_FAILURE() << "the file dialog refused " << AFiles.join(QLatin1Char(',')).toStdString();
        ADialog->reject();
    }
}

// Goes to AFolder and accepts with nothing typed: a folder dialog's choice
// is then the folder itself. A dialog that stays open is a test failure
// and is closed.
inline void AnswerFolderDialog(QFileDialog* ADialog, const QString& AFolder)
{
    ASSERT_NE(ADialog, nullptr);
    ADialog->setDirectory(AFolder);
    QMetaObject::invokeMethod(ADialog, "accept");
    if (ADialog->isVisible()) {
        ADD_FAILURE() << "the folder dialog refused " << AFolder.toStdString();
        ADialog->reject();
    }
}
