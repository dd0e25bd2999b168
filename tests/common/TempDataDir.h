#pragma once
// A temporary data folder for one test; removed when the test ends.
#include <QString>
#include <QTemporaryDir>

class TempDataDir
{
public:
    TempDataDir();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Absolute path of a file or folder inside the data folder.
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes a file (creating folders) and returns its absolute path.
    QString writeFile(const QString& relative, const QByteArray& content) const;
    QByteArray readFile(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// Folder of the small fixture files kept in the source tree.
QString fixturePath(const QString& relative);
