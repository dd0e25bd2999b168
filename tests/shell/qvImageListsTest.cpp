// The program's pictures: every image-list index a window draws by gives a
// picture of the list's size, with or without a desktop icon theme; a
// standard name takes the theme's picture when the theme has one and the
// bundled drawing otherwise; disabled pictures are drawn greyed; a checkable
// command shows its own picture while checked.
#include "TempDataDir.h"
#include "shell/qvImageLists.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The pixels a picture paints (alpha above half).
int painted(const QImage& AImage)
{
    const QImage i = AImage.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            n += qAlpha(i.pixel(x, y)) > 127;
    return n;
}

// The painted pixels of strong colour (HSV saturation above 100).
int coloured(const QImage& AImage)
{
    const QImage i = AImage.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            n += qAlpha(i.pixel(x, y)) > 127 && QColor::fromRgba(i.pixel(x, y)).hsvSaturation() > 100;
    return n;
}

// Every test runs once without any icon theme (what a bare machine has)
// and once with a theme that knows one standard name.
class ImageListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SavedPaths = QIcon::themeSearchPaths();
        SavedTheme = QIcon::themeName();
        SavedFallback = QIcon::fallbackThemeName();
        QIcon::setThemeSearchPaths({Themes.path()});
        QIcon::setThemeName(QStringLiteral("absent"));
        QIcon::setFallbackThemeName(QStringLiteral("absent"));
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(SavedPaths);
        QIcon::setThemeName(SavedTheme);
        QIcon::setFallbackThemeName(SavedFallback);
    }
    // A theme "plain": a scalable red square "document-new" (also under
    // one of our own names) and a 16-pixel-only blue "edit-undo".
    void InstallPlainTheme()
    {
        QDir dir(Themes.path());
        ASSERT_TRUE(dir.mkpath(QStringLiteral("plain/scalable/actions")));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("plain/16x16/actions")));
        QFile index(dir.filePath(QStringLiteral("plain/index.theme")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=plain\nDirectories=scalable/actions,16x16/actions\n\n"
                    "[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nContext=Actions\nType=Scalable\n\n"
                    "[16x16/actions]\nSize=16\nContext=Actions\nType=Fixed\n");
        index.close();
        for (const char* name : {"document-new", "qv-area"}) {
            QFile svg(dir.filePath(QStringLiteral("plain/scalable/actions/%1.svg").arg(QLatin1String(name))));
            ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
            svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                      "<rect width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>");
        }
        QImage blue(16, 16, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(dir.filePath(QStringLiteral("plain/16x16/actions/edit-undo.png"))));
        QIcon::setThemeName(QStringLiteral("plain"));
    }

    TempDataDir Themes;
    QStringList SavedPaths;
    QString SavedTheme, SavedFallback;
};

// The windows that draw by index, and the index each uses.
const struct
{
    const TqvImageList& (*List)();
    int Index;
    const char* User;
} cUses[] = {
    {ToolBarImages, 4, "zoom tool beside the cursor"},
    {ToolBarImages, 14, "scale tool beside the cursor"},
    {ToolBarImages, 15, "level tool beside the cursor"},
    {ToolBarImages, 16, "pitch tool beside the cursor"},
    {ToolBarImages, 22, "pages panel: notes cell"},
    {ToolBarImages, 28, "pages and summary panels: overlay button"},
    {ToolBarImages, 29, "templates panel: area kind"},
    {ToolBarImages, 30, "templates panel: linear kind"},
    {ToolBarImages, 31, "templates panel: segment kind"},
    {ToolBarImages, 32, "templates panel: count kind"},
    {ToolBarImages, 36, "side panels: recording marker"},
    {ToolBarImages, 37, "side panels: record and launch buttons"},
    {ToolBarImages, 51, "node drag beside the cursor"},
    {ToolBarImages, 56, "bullet"},
    {ToolBarImages, 71, "pages panel: digitizer shown"},
    {ToolBarImages, 72, "pages panel: digitizer hidden"},
    {ToolBarImages, 89, "plan-view menu: Lock"},
    {ToolBarImages, 90, "plan-view menu: Unlock"},
    {ToolBarImages, 118, "arc of the recording tool"},
    {ToolBarImages, 119, "light bulb on"},
    {ToolBarImages, 120, "light bulb off"},
    {ToolBarImages, 122, "origin tools beside the cursor"},
    {ToolBarImages, 142, "pages panel: scaled across"},
    {ToolBarImages, 143, "pages panel: scaled down"},
    {ToolBarImages, 144, "pages panel: scaled both ways"},
    {ToolBarImages, 148, "overview toggle: shown"},
    {ToolBarImages, 149, "overview toggle: hidden"},
    {ToolBarImages, 151, "bookmarks panel: snapshot"},
    {ToolBarImages, 158, "Undo button"},
    {cxSmallImages, 10, "New Area menu"},
    {cxSmallImages, 11, "New Linear menu"},
    {cxSmallImages, 12, "New Segment menu"},
    {cxSmallImages, 13, "New Count menu"},
    {cxLargeImages, 15, "record button released"},
    {cxLargeImages, 16, "record button pressed"},
};

TEST_F(ImageListsTest, EveryIndexTheWindowsDrawByGivesAPictureWithoutATheme)
{
    for (const auto& use : cUses) {
        const TqvImageList& list = use.List();
        SCOPED_TRACE(list.Name().toStdString() + " " + std::to_string(use.Index) + ": " + use.User);
        const QImage image = list.Image(use.Index);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), list.Size());
        // A real drawing, not an empty square.
        EXPECT_GT(painted(image), list.Size().width() * list.Size().height() / 20);
        EXPECT_FALSE(list.Icon(use.Index).isNull());
    }
    // An index no window uses has no picture.
    EXPECT_TRUE(ToolBarImages().Image(3).isNull());
    EXPECT_TRUE(ToolBarImages().Icon(1000).isNull());
}

TEST_F(ImageListsTest, EveryBundledDrawingIsAPicture)
{
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    ASSERT_GT(files.size(), 100);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QImage image = BundledIcon(file.chopped(4)).pixmap(QSize(24, 24), 1.0).toImage();
        ASSERT_EQ(image.size(), QSize(24, 24));
        EXPECT_GT(painted(image), 24 * 24 / 25);
    }
}

TEST_F(ImageListsTest, StandardNamesComeFromTheThemeAndOurOwnNeverDo)
{
    const auto centre = [](const QIcon& AIcon) {
        return AIcon.pixmap(QSize(16, 16), 1.0).toImage().pixelColor(8, 8);
    };
    // No theme: the bundled drawing stands in.
    ASSERT_TRUE(HasBundledIcon(QStringLiteral("document-new")));
    EXPECT_EQ(ProgramIcon(QStringLiteral("document-new")).pixmap(QSize(16, 16), 1.0).toImage(),
              BundledIcon(QStringLiteral("document-new")).pixmap(QSize(16, 16), 1.0).toImage());
    InstallPlainTheme();
    EXPECT_EQ(centre(ProgramIcon(QStringLiteral("document-new"))), QColor(Qt::red));
    // A name the theme has only too small for the ribbon, one it lacks, and
    // our own name even where the theme has it: the bundled drawings.
    for (const char* name : {"edit-undo", "edit-redo"})
        EXPECT_EQ(ProgramIcon(QString::fromLatin1(name)).pixmap(QSize(32, 32), 1.0).toImage(),
                  BundledIcon(QString::fromLatin1(name)).pixmap(QSize(32, 32), 1.0).toImage())
            << name;
    EXPECT_NE(centre(ProgramIcon(QStringLiteral("qv-area"))), QColor(Qt::red));
    // A name with neither.
    EXPECT_TRUE(ProgramIcon(QStringLiteral("no-such-picture")).isNull());
}

TEST_F(ImageListsTest, DisabledPicturesAreGreyedNotBlank)
{
    for (const char* command : {"btnNewArea", "btnNew", "btnRotateLeft", "tbDelete", "btnOnlineHelp"}) {
        SCOPED_TRACE(command);
        const QIcon icon = CommandIcon(QString::fromLatin1(command));
        ASSERT_FALSE(icon.isNull());
        const QImage normal = icon.pixmap(QSize(32, 32), 1.0, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
        EXPECT_GT(painted(disabled), painted(normal) / 2);
        EXPECT_GT(coloured(normal), 20);
        EXPECT_LT(coloured(disabled), coloured(normal) / 20);
    }
}

TEST_F(ImageListsTest, CommandsByNameAndTheRecordButtonWhileChecked)
{
    EXPECT_EQ(CommandIconName(QStringLiteral("btnZoomIn")), QStringLiteral("zoom-in"));
    EXPECT_EQ(CommandIconName(QStringLiteral("btnNewCount")), QStringLiteral("qv-count"));
    EXPECT_TRUE(CommandIcon(QStringLiteral("btnNoSuchCommand")).isNull());
    const QIcon record = CommandIcon(QStringLiteral("btnRecord"));
    const auto argb = [](const QImage& AImage) { return AImage.convertToFormat(QImage::Format_ARGB32); };
    const QImage off = argb(record.pixmap(QSize(32, 32), 1.0, QIcon::Normal, QIcon::Off).toImage());
    const QImage on = argb(record.pixmap(QSize(32, 32), 1.0, QIcon::Normal, QIcon::On).toImage());
    EXPECT_EQ(off, argb(cxLargeImages().Image(15)));
    EXPECT_EQ(on, argb(cxLargeImages().Image(16)));
    EXPECT_NE(on, off);
    // Side panels by form name.
    EXPECT_FALSE(SidePanelIcon(QStringLiteral("SummaryForm")).isNull());
    EXPECT_TRUE(SidePanelIcon(QStringLiteral("NoSuchForm")).isNull());
}

} // namespace
