#pragma once
// A file written beside its target under a temporary name and renamed over
// the target only when whole, for writers that take a file name (workbook
// libraries): a failure never leaves half a file in place of a good one.
#include <QString>

class TqvFileBeside
{
public:
    // Makes the folder of ATarget and an empty temporary file beside it
    // (".export-XXXXXX" + ASuffix). Throws EqvException "Unable to write
    // "<target>": <reason>" when either cannot be made.
    TqvFileBeside(const QString& ATarget, const QString& ASuffix);
    // Removes the temporary file unless it was committed.
    ~TqvFileBeside();
    TqvFileBeside(const TqvFileBeside&) = delete;
    TqvFileBeside& operator=(const TqvFileBeside&) = delete;

    const QString& Temp() const { return FTemp; }
    // Renames the temporary file over the target; throws as above.
    void Commit();
    // The exception the constructor and Commit throw.
    [[noreturn]] void Fail(const QString& AReason) const;

private:
    QString FTarget;
    QString FTemp;
};
