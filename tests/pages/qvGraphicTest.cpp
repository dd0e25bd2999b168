// The registry of plan-file kinds: lookups by extension and class name, the
// open-dialog filters, page and item types, and the loader's errors.
#include <gtest/gtest.h>

#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvFiles.h"
#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"

namespace {

// Runs each test against the standard registrations. The registry is shared by the whole process,
// so a row added in one test would otherwise be seen by the next. The exact row lists below hold
// only because registering again rebuilds the list instead of adding to it.
class GraphicRegistry : public ::testing::Test
{
protected:
    // Every test sees the start-up registrations, whatever another changed.
    void SetUp() override { RegisterQvStandardFileFormats(); }
    // Repeats the registration so that tests outside this fixture don't meet a row left behind,
    // such as the "Mine" row for jpg.
    void TearDown() override { RegisterQvStandardFileFormats(); }

    // Builds an empty graphic of the newest class registered for the extension; the caller owns
    // it. Gives null both for an unknown extension and for a class that has no Create function, so
    // callers must check before using it.
    static std::unique_ptr<TqvGraphic> GraphicOfExtension(const QString& AExtension)
    {
        const TqvGraphicClass* c = GetQvFileFormats()->FindExt(AExtension);
        return c && c->Create ? c->Create() : nullptr;
    }
};

TEST_F(GraphicRegistry, FindsTheNewestClassOfAnExtension)
{
    // Lookups ignore case and a leading dot. An extension without a row, an empty one and a lone
    // dot all give an empty class name, not an error.
    const struct {
        const char* ext;
        const char* className;
    } cases[] = {
        {".PDF", "TqvPDFGraphic"}, {"pdf", "TqvPDFGraphic"}, {"jpg", "TJPEGImage"}, {".Jpg", "TJPEGImage"},
        {"tiff", "TTiffGraphic"},  {"tif", "TTifGraphic"},   {"pln", "TqvPLNGraphic"}, {"png", "TdxPNGImage"},
        {"bmp", "TBitmap"},        {"ico", "TIcon"},         {"wmf", "TMetafile"},   {"emf", "TMetafile"},
        {"dwt", "TsgDWGImage"},    {"dwg", "TsgDWGImage"},   {"dwf", "TsgDWFImage"}, {"dxf", "TsgCADdxfImage"},
        {"djvu", "TqvDJVUGraphic"}, {"cal", "TqvCALGraphic"}, {"cpc", "TqvCPCGraphic"}, {"ose", "TOseGraphic"},
        {"jpeg", "TJPEGImage"},    {"gif", "TGIFImage"},
        {"xyz", ""},               {"", ""},                 {".", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetQvFileFormats()->GetClassNameByExt(QString::fromLatin1(c.ext)), QString::fromLatin1(c.className))
            << c.ext;
}

TEST_F(GraphicRegistry, ALaterRegistrationWinsAndExtensionsAreLowerCased)
{
    // The standard rows already map jpg to TJPEGImage, so finding the bitmap class proves that the
    // newest row is preferred. The upper-case argument also shows that the extension is stored in
    // lower case.
    RegisterQvFileFormat(QStringLiteral("JPG"), QStringLiteral("Mine"), TBitmapClass());
    EXPECT_EQ(GetQvFileFormats()->FindExt(QStringLiteral("jpg")), TBitmapClass());
    // New rows go to the end of the list, so searching for the newest row means searching from the
    // back.
    EXPECT_EQ(GetQvFileFormats()->Formats().back().Extension, QStringLiteral("jpg"));
}

TEST_F(GraphicRegistry, FindClassNameIsCaseSensitive)
{
    // Two rows' classes differ only in case.
    const TqvFileFormatsList* list = GetQvFileFormats();
    EXPECT_EQ(list->FindClassName(QStringLiteral("TJPEGImage")), TJPEGImageClass());
    EXPECT_EQ(list->FindClassName(QStringLiteral("TJpegGraphic")), TJpegGraphicClass());
    EXPECT_EQ(list->FindClassName(QStringLiteral("tjpegimage")), nullptr);
    EXPECT_EQ(list->FindClassName(QStringLiteral("TJPEGIMAGE")), nullptr);
    const TqvGraphicClass* pdf = list->FindClassName(QStringLiteral("TqvPDFGraphic"));
    // Without this check the comparison below would also pass if both lookups returned null.
    ASSERT_NE(pdf, nullptr);
    // Compares pointers: a lookup by name and one by extension must give the same class object,
    // not two equal ones.
    EXPECT_EQ(pdf, list->FindExt(QStringLiteral("pdf")));
}

TEST_F(GraphicRegistry, ExtensionsInRegistrationOrder)
{
    // The entry put in beforehand must survive, since GetExtentions appends to the list it is
    // given. Repeats are kept as well: jpg comes twice because two rows carry it.
    QStringList extensions{QStringLiteral("first")};
    GetQvFileFormats()->GetExtentions(extensions);
    EXPECT_EQ(extensions.join(QLatin1Char(',')),
              QStringLiteral("first,wmf,emf,ico,bmp,jpeg,jpg,jpg,tiff,tif,pln,gif,png,pdf,dwt,dwg,dwf,dxf,djvu,cal,"
                             "cpc,ose"));
}

TEST_F(GraphicRegistry, PageAndItemTypesFollowTheNewestExtensionOfTheClass)
{
    // The type comes from the class, not from the extension used to find it. For example, wmf and
    // emf share TMetafile and emf is registered later, so a graphic made for wmf still gives ".EMF
    // Page". In the same way dwt gives DWG and jpeg gives JPG, while tif and tiff have separate
    // classes and keep their own types.
    const struct {
        const char* ext;
        const char* pageType;
        const char* itemType;
    } cases[] = {
        {"wmf", ".EMF Page", "EMF"},   {"emf", ".EMF Page", "EMF"},   {"dwt", ".DWG Page", "DWG"},
        {"dwg", ".DWG Page", "DWG"},   {"pdf", ".PDF Page", "PDF"},   {"jpg", ".JPG Page", "JPG"},
        {"tif", ".TIF Page", "TIF"},   {"tiff", ".TIFF Page", "TIFF"}, {"pln", ".PLN Page", "PLN"},
        {"png", ".PNG Page", "PNG"},   {"dxf", ".DXF Page", "DXF"},   {"ose", ".OSE Page", "OSE"},
        {"jpeg", ".JPG Page", "JPG"},  {"gif", ".GIF Page", "GIF"},
    };
    for (const auto& c : cases) {
        const auto graphic = GraphicOfExtension(QString::fromLatin1(c.ext));
        // Stops the test here, because a null graphic has empty types and would only show up as a
        // confusing text mismatch.
        ASSERT_NE(graphic, nullptr) << c.ext;
        EXPECT_EQ(DefaultPageType(graphic.get()), QString::fromLatin1(c.pageType)) << c.ext;
        EXPECT_EQ(DefaultImageItemType(graphic.get()), QString::fromLatin1(c.itemType)) << c.ext;
    }
    EXPECT_EQ(DefaultPageType(nullptr), QString());
    EXPECT_EQ(DefaultImageItemType(nullptr), QString());
    // A class no row names has no extension, hence no types.
    EXPECT_EQ(QvGraphicExtension(QStringLiteral("TNoSuchGraphic")), QString());
    // The cast selects the overload that takes a class pointer; the call above uses the one that
    // takes a class name.
    EXPECT_EQ(QvGraphicExtension(static_cast<const TqvGraphicClass*>(nullptr)), QString());
}

TEST_F(GraphicRegistry, BaseFilterListsAllThenEveryRowNewestFirst)
{
    const QString allPattern = QStringLiteral(
        "*.ose;*.cpc;*.cal;*.djvu;*.dxf;*.dwf;*.dwg;*.dwt;*.pdf;*.png;*.gif;*.pln;*.tif;*.tiff;*.jpg;*.jpg;*.jpeg;"
        "*.bmp;*.ico;*.emf;*.wmf");
    // The filter is a flat run of description and pattern pairs joined by bars, so descriptions
    // land on even indexes and patterns on odd ones.
    const QStringList parts = QvGraphicFilter(TqvGraphicBaseClass()).split(QLatin1Char('|'));
    // One "All" pair and 21 rows make 44 parts. Row k, counted from 0 with the newest first, has
    // its description at 2 + 2k: pdf is row 8, hence index 18, and wmf is row 20, hence index 42.
    ASSERT_EQ(parts.size(), 2 * (1 + 21));
    EXPECT_EQ(parts[0], QStringLiteral("All (%1)").arg(allPattern));
    EXPECT_EQ(parts[1], allPattern);
    EXPECT_EQ(parts[2], QStringLiteral("OSE File (*.ose)"));
    EXPECT_EQ(parts[3], QStringLiteral("*.ose"));
    EXPECT_EQ(parts[18], QStringLiteral("PDF File (*.pdf)"));
    EXPECT_EQ(parts[30], QStringLiteral("JPEGs (*.jpg)"));
    EXPECT_EQ(parts[32], QStringLiteral("JPEGs (*.jpg)"));
    EXPECT_EQ(parts[34], QStringLiteral("JPEGs (*.jpeg)"));
    EXPECT_EQ(parts[42], QStringLiteral("Metafiles (*.wmf)"));
    EXPECT_EQ(parts[43], QStringLiteral("*.wmf"));

    QString descriptions, filters;
    GetQvFileFormats()->BuildFilterStrings(TqvGraphicBaseClass(), descriptions, filters);
    EXPECT_EQ(filters, allPattern);
}

TEST_F(GraphicRegistry, FiltersOfAKindCoverItsDescendantsOnly)
{
    // The TIFF kind and the kinds derived from it (CPC, CALS, DjVu and OSE
    // files become TIFF frames).
    EXPECT_EQ(QvGraphicFilter(TTiffGraphicClass()),
              QStringLiteral("All (*.ose;*.cpc;*.cal;*.djvu;*.pln;*.tif;*.tiff)|"
                             "*.ose;*.cpc;*.cal;*.djvu;*.pln;*.tif;*.tiff|OSE File (*.ose)|*.ose|"
                             "CPC File (*.cpc)|*.cpc|CAL File (*.cal)|*.cal|DJVU File (*.djvu)|*.djvu|"
                             "PLN file (*.pln)|*.pln|TIFF file (*.tif)|*.tif|TIFF file (*.tiff)|*.tiff"));
    // One row: no "All" entry.
    EXPECT_EQ(QvGraphicFilter(TdxPNGImageClass()), QStringLiteral("Portable Network Graphic (*.png)|*.png"));
    // Counts descriptions, because only they have a bracket before the pattern. The "All" entry
    // adds one, as its further patterns follow semicolons; the other 14 are rows of raster kinds.
    EXPECT_EQ(QvGraphicFilter(TqvRasterGraphicClass()).count(QStringLiteral("(*.")), 1 + 14);
}

TEST_F(GraphicRegistry, NameFiltersAreTheDialogEntries)
{
    const QStringList filters = QvGraphicNameFilters(TqvGraphicBaseClass());
    // Half of the 44 parts above: each entry keeps the description and drops the separate pattern.
    ASSERT_EQ(filters.size(), 22);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("All (*.ose;*.cpc;")));
    EXPECT_EQ(filters[1], QStringLiteral("OSE File (*.ose)"));
    EXPECT_EQ(filters[21], QStringLiteral("Metafiles (*.wmf)"));
    EXPECT_EQ(QvGraphicNameFilters(TdxPNGImageClass()), QStringList{QStringLiteral("Portable Network Graphic (*.png)")});
}

TEST_F(GraphicRegistry, PlanFileFiltersHoldOnlyTheKindsWithAReader)
{
    const QStringList filters = QvPlanFileNameFilters();
    // Patterns are separated by spaces here, not by semicolons as in the filter above. Also, dwf
    // is absent and jpg is listed once although it has two rows.
    EXPECT_EQ(filters.first(), QStringLiteral("All (*.ose *.cpc *.cal *.djvu *.dxf *.dwg *.dwt *.pdf *.png *.gif "
                                              "*.pln *.tif *.tiff *.jpg *.jpeg *.bmp *.ico *.emf *.wmf)"));
    // value() gives an empty string for an index outside the list, so a list that is too short
    // fails the comparison instead of being read out of range.
    EXPECT_EQ(filters.value(1), QStringLiteral("OSE File (*.ose)"));
    EXPECT_EQ(filters.count(QStringLiteral("JPEGs (*.jpg)")), 1);
    EXPECT_EQ(filters.last(), QStringLiteral("All files (*)"));
    EXPECT_EQ(filters.value(filters.size() - 2), QStringLiteral("Metafiles (*.wmf)"));
    // The 21 rows lose dwf and the second jpg, which leaves 19 between the "All" entry and the
    // "All files" entry.
    EXPECT_EQ(filters.size(), 1 + 19 + 1);

    // Three different reasons lead to false: dwf has a row but isn't offered, xyz and plt have no
    // row, and "noext" has no extension. In "dir.pdf/x" the dot belongs to the folder, so it must
    // not count as the file's extension.
    const struct
    {
        const char* File;
        bool Readable;
    } cases[] = {{"a.PDF", true},   {"b.png", true},  {"c.jpg", true},   {"d.dxf", true},  {"e.wmf", true},
                 {"f.EMF", true},   {"g.dwf", false}, {"h.xyz", false},  {"noext", false}, {"dir.pdf/x", false},
                 {"i.jpeg", true},  {"j.GIF", true},  {"k.djvu", true},  {"l.cal", true},  {"m.cpc", true},
                 {"n.bmp", true},   {"o.tiff", true}, {"p.ose", true},   {"q.dwg", true},  {"r.plt", false}};
    // Dropped files (HasValidExt) take exactly the kinds the dialog offers.
    for (const auto& c : cases) {
        EXPECT_EQ(IsReadablePlanFile(QString::fromLatin1(c.File)), c.Readable) << c.File;
        EXPECT_EQ(HasValidExt(QString::fromLatin1(c.File)), c.Readable) << c.File;
    }
}

TEST_F(GraphicRegistry, UnknownExtensionFailsBeforeReadingTheFile)
{
    TempDataDir dir;
    const QString file = dir.writeFile(QStringLiteral("plan.xyz"), "anything");
    try {
        LoadQvGraphicFromFile(file);
        // Reached only if nothing was thrown. FAIL returns from the test, so the checks in the
        // handler can't be skipped unnoticed.
        FAIL() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown picture file extension (.xyz)"));
    }
    // Without an extension, and for a file that does not exist: same message.
    EXPECT_THROW(LoadQvGraphicFromFile(dir.filePath(QStringLiteral("plan"))), EInvalidGraphic);
}

TEST_F(GraphicRegistry, LoadFailureIsLoggedAndNamesTheFile)
{
    TempDataDir dir;
    SetActionLogFolder(dir.path());
    // The png extension passes the lookup, so the error has to come from the contents, which are
    // plain text.
    const QString file = dir.writeFile(QStringLiteral("notes.png"), "This is a text file, not a picture.\n");
    try {
        LoadQvGraphicFromFile(file);
        FAIL() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("notes.png"))) << e.Message().toStdString();
        // Must hold before first() is called below, which needs a list that isn't empty.
        ASSERT_GT(ActionLogList()->Count(), 0);
        // Only the end of the line is compared, which leaves open what the log writes in front of
        // it. Passing both values to one arg() call keeps a percent sign in the path from being
        // taken for a placeholder.
        EXPECT_TRUE(ActionLogList()->Lines().first().endsWith(
            QStringLiteral("qvGraphic.LoadQvGraphicFromFile(\"%1\": %2").arg(file, e.Message())))
            << ActionLogList()->Lines().first().toStdString();
    }
    // Done while the temporary folder still exists, so that later tests don't log into it.
    SetActionLogFolder(QString());
}

TEST_F(GraphicRegistry, KindsWithoutAReaderNameTheFile)
{
    TempDataDir dir;
    // The ose extension is registered, so this load gets past the unknown-extension error and must
    // still end in an EInvalidGraphic that names the file.
    const QString file = dir.writeFile(QStringLiteral("sheet.ose"), "data");
    try {
        LoadQvGraphicFromFile(file);
        FAIL() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("sheet.ose"))) << e.Message().toStdString();
    }
}

} // namespace
