// CPC plan files through the outside converter. The converter here is a
// shell script the test writes into a temporary program folder: it records
// its arguments and working folder and copies a TIFF to the output it is given.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "TempDataDir.h"
#include "base/qvLocalize.h"
#include "pages/qvCPCGraphic.h"
#include "pages/qvGraphic.h"

namespace {

// Gives each test its own program, input, temporary and record folders below one data folder, and
// points the converter lookup and TMPDIR at them. A test installs the script, loads a plan and
// then reads what the script recorded, which shows the command line, the working folder and
// anything left in the temporary folder. No converter exists until a test installs one.
class CPCGraphicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProgramDir = Data.filePath(QStringLiteral("program dir"));
        // Space, quotes and $(x) in the folder name would break a command line that was put
        // together as text for a shell.
        InputDir = Data.filePath(QStringLiteral("plans \"in\" $(x)"));
        TempDir = Data.filePath(QStringLiteral("tmp"));
        RecordDir = Data.filePath(QStringLiteral("record"));
        for (const QString& d : {ProgramDir, InputDir, TempDir, RecordDir})
            ASSERT_TRUE(QDir().mkpath(d));
        // The temporary name request uses the temporary folder TMPDIR names.
        FOldTmp = qgetenv("TMPDIR");
        // Kept apart from the value because qgetenv gives an empty array both for an unset and for
        // an empty variable, and TearDown must restore the right one.
        FHadTmp = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(TempDir));
        SetCPCToolFolder(ProgramDir);

        // Width and height differ, so swapped sides would show in the size checks.
        QImage tiff(37, 23, QImage::Format_RGB32);
        tiff.fill(Qt::darkCyan);
        TiffFixture = Data.filePath(QStringLiteral("converted.tif"));
        ASSERT_TRUE(QImageWriter(TiffFixture, "tiff").write(tiff));
    }
    void TearDown() override
    {
        // The tool folder and TMPDIR hold for the whole process, so they are put back for the
        // tests that run afterwards.
        SetCPCToolFolder(QString());
        if (FHadTmp)
            qputenv("TMPDIR", FOldTmp);
        else
            qunsetenv("TMPDIR");
    }

    // A converter that records its arguments (NUL-separated) and working
    // folder and, when AWrites, copies the fixture TIFF to the "-O" output.
    void InstallConverter(bool AWrites, const QString& AName = QStringLiteral("CPCTool"))
    {
        // Both %1 become the record folder, while %s is left for printf because arg replaces only
        // a % followed by a number. The arguments are recorded before the loop, since shift uses
        // them up; NUL ends each one because it is the one character an argument cannot contain.
        // The loop keeps the argument after -O as the output name.
        QString script = QStringLiteral(
                             "#!/bin/sh\n"
                             "pwd > '%1/cwd'\n"
                             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1/args'\n"
                             "out=''\n"
                             "while [ $# -gt 0 ]; do [ \"$1\" = -O ] && out=\"$2\"; shift; done\n")
                             .arg(RecordDir);
        if (AWrites)
            script += QStringLiteral("cp '%1' \"$out\"\n").arg(TiffFixture);
        const QString path = QDir(ProgramDir).filePath(AName);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
        f.close();
        // The script is started as a program, which needs the execute permission besides the #!
        // line.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList RecordedArgs() const
    {
        QFile f(QDir(RecordDir).filePath(QStringLiteral("args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        for (const QByteArray& a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        args.removeLast(); // after the last NUL
        return args;
    }
    QString RecordedCwd() const
    {
        QFile f(QDir(RecordDir).filePath(QStringLiteral("cwd")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    // Hidden files are listed too, so a leftover whose name starts with a dot is also noticed.
    QStringList TempFiles() const { return QDir(TempDir).entryList(QDir::Files | QDir::Hidden); }
    QString WriteCPC(const QString& AName) const
    {
        const QString path = QDir(InputDir).filePath(AName);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("CPC plan bytes");
        return path;
    }

    TempDataDir Data;
    QString ProgramDir, InputDir, TempDir, RecordDir, TiffFixture;

private:
    QByteArray FOldTmp;
    bool FHadTmp = false;
};

} // namespace

TEST_F(CPCGraphicTest, LoadsTheTiffTheConverterWroteAndLeavesNoTemporaryFile)
{
    InstallConverter(true);
    const QString cpc = WriteCPC(QStringLiteral("plan one.cpc"));
    std::unique_ptr<TqvGraphic> g = LoadQvGraphicFromFile(cpc);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ClassName(), QStringLiteral("TqvCPCGraphic"));
    EXPECT_TRUE(g->GraphicClass()->InheritsFrom(TTiffGraphicClass()));
    EXPECT_EQ(g->Width(), 37);
    EXPECT_EQ(g->Height(), 23);
    EXPECT_EQ(g->ToImage().pixel(5, 5), QColor(Qt::darkCyan).rgb());

    const QStringList args = RecordedArgs();
    // Five fixed arguments, then the output name and the input name.
    ASSERT_EQ(args.size(), 7) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args.mid(0, 5), (QStringList{"-C", "overwrite", "-D", "ignore", "-O"}));
    const QFileInfo output(args[5]);
    EXPECT_EQ(output.absolutePath(), QFileInfo(TempDir).absoluteFilePath());
    EXPECT_TRUE(output.fileName().startsWith(QLatin1String("TMP")));
    EXPECT_TRUE(output.suffix().isEmpty());
    EXPECT_EQ(args[6], QStringLiteral("plan one.cpc")); // the name without its folder
    // Canonical paths are compared because pwd may report the folder with symbolic links resolved.
    EXPECT_EQ(QFileInfo(RecordedCwd()).canonicalFilePath(), QFileInfo(InputDir).canonicalFilePath());
    EXPECT_EQ(TempFiles(), QStringList());
}

TEST_F(CPCGraphicTest, NamesReachTheConverterAsTheyStand)
{
    InstallConverter(true);
    // If a shell read this name, the semicolon would end the command and either substitution would
    // create a file. The loop at the end looks for those files in the folders where they could
    // land.
    const QString name = QStringLiteral("a \"b\"; $(touch hacked) `touch hacked2` c.CPC");
    const QString cpc = WriteCPC(name);
    TqvCPCGraphic g;
    g.LoadFromFile(cpc);
    EXPECT_EQ(g.Width(), 37);
    const QStringList args = RecordedArgs();
    ASSERT_EQ(args.size(), 7);
    EXPECT_EQ(args[6], name);
    EXPECT_EQ(QFileInfo(RecordedCwd()).canonicalFilePath(), QFileInfo(InputDir).canonicalFilePath());
    // Nothing ran the command substitutions.
    for (const QString& dir : {InputDir, ProgramDir, Data.path(), QDir::currentPath()}) {
        EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("hacked")))) << dir.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("hacked2")))) << dir.toStdString();
    }
}

TEST_F(CPCGraphicTest, AConverterThatWritesNothingIsAnError)
{
    InstallConverter(false);
    const QString cpc = WriteCPC(QStringLiteral("broken.cpc"));
    TqvCPCGraphic g;
    try {
        g.LoadFromFile(cpc);
        // FAIL returns from the test, so the checks after the catch run only when the expected
        // error was thrown.
        FAIL() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error Converting CPC file: ") + cpc);
    }
    EXPECT_EQ(RecordedArgs().size(), 7); // the converter did run
    EXPECT_EQ(TempFiles(), QStringList());

    // A converter that cannot be run at all ends the same way.
    QFile::remove(QDir(ProgramDir).filePath(QStringLiteral("CPCTool")));
    // The file is there but has no execute permission, so this time starting it fails, whereas the
    // script above ran and wrote nothing.
    QFile plain(QDir(ProgramDir).filePath(QStringLiteral("CPCTool")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_THROW(g.LoadFromFile(cpc), EInvalidGraphic);
    EXPECT_EQ(TempFiles(), QStringList());
}

// A missing converter is no error: loading gives an empty graphic, unlike a converter that is
// present and fails, which throws.
TEST_F(CPCGraphicTest, WithoutAConverterTheImageIsEmpty)
{
    EXPECT_FALSE(CPCToolFound());
    const QString cpc = WriteCPC(QStringLiteral("plan.cpc"));
    std::unique_ptr<TqvGraphic> g;
    EXPECT_NO_THROW(g = LoadQvGraphicFromFile(cpc));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Empty());
    EXPECT_EQ(g->Width(), 0);
    EXPECT_EQ(TempFiles(), QStringList());
}

TEST_F(CPCGraphicTest, TheConverterIsFoundByEitherName)
{
    EXPECT_EQ(CPCToolPath(), QString());
    InstallConverter(true, QStringLiteral("CPCTool.exe"));
    EXPECT_EQ(QFileInfo(CPCToolPath()).fileName(), QStringLiteral("CPCTool.exe"));
    // Both names are now in the folder, and the one without .exe is preferred.
    InstallConverter(true);
    EXPECT_EQ(QFileInfo(CPCToolPath()).fileName(), QStringLiteral("CPCTool"));
    // A folder of that name is no converter.
    SetCPCToolFolder(Data.path());
    // The lookup now searches the data folder, where the only entry called CPCTool is this
    // directory.
    QDir().mkpath(Data.filePath(QStringLiteral("CPCTool")));
    EXPECT_FALSE(CPCToolFound());
}

TEST_F(CPCGraphicTest, SavingAsCpcWritesTif)
{
    InstallConverter(true);
    TqvCPCGraphic g;
    g.LoadFromFile(WriteCPC(QStringLiteral("a.cpc")));
    // The extension .cpc becomes .tif in whatever case it is written, but only at the end of the
    // name: e.cpc.png stays as it is. The content is TIFF in each case, even under the .png name.
    const struct
    {
        const char* Given;
        const char* Written;
    } cases[] = {{"a.CPC", "a.tif"}, {"b.cpc", "b.tif"}, {"c.Cpc", "c.tif"}, {"d.tif", "d.tif"}, {"e.cpc.png", "e.cpc.png"}};
    const QString out = Data.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    for (const auto& t : cases) {
        g.SaveToFile(QDir(out).filePath(QLatin1String(t.Given)));
        const QString written = QDir(out).filePath(QLatin1String(t.Written));
        ASSERT_TRUE(QFileInfo::exists(written)) << t.Given;
        QImageReader reader(written);
        EXPECT_EQ(reader.format(), QByteArray("tiff")) << t.Given;
        EXPECT_EQ(reader.size(), QSize(37, 23)) << t.Given;
    }
    // The .tif takes the place of the requested file and is not written beside it.
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("a.CPC"))));
    // An empty name is accepted without an exception.
    EXPECT_NO_THROW(g.SaveToFile(QString()));
}
