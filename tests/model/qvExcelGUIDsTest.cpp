// GUID rewriting in attached workbooks: .xlsx files written by the test with
// libxlsxwriter are rewritten and read back as archives of XML parts.
#include "app/qvStartup.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvCopyMove.h"
#include "model/qvExcelGUIDs.h"
#include "base/qvNumberFormat.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Checks how ReplaceGUIDsInExcel points the comment links of a workbook at a copied tree object
// and writes that object's values into the cells. The fixture holds the copy and a map from its
// source GUID, and MakeWorkbook writes a file with links of several kinds. Tests may then alter
// single archive parts with PutPart or PutLyingPart, run the rewrite and read parts back with Part
// and Cell. Refused files are expected to keep their bytes, with the outcome seen in the return
// value, the recorded dialogs and the action log.
const char* const cSource = "{11111111-2222-3333-4444-555555555555}";
// Left out of the map on purpose, so links with this GUID must come through the rewrite unchanged.
const char* const cOutside = "{99999999-2222-3333-4444-555555555555}";

// One part of an archive, empty when missing.
QByteArray Part(const QString& AFile, const char* AName)
{
    int error = 0;
    // An archive that cannot be opened gives the same empty result as a missing part. Callers that
    // need the difference have to assert on the content.
    zip_t* z = zip_open(QFile::encodeName(AFile).constData(), ZIP_RDONLY, &error);
    if (!z)
        return QByteArray();
    QByteArray r;
    zip_stat_t st;
    if (zip_stat(z, AName, 0, &st) == 0)
        if (zip_file_t* f = zip_fopen(z, AName, 0)) {
            // The buffer takes the size the entry declares. For a part written by PutLyingPart
            // that would be the false size, which is why DeclaredSize exists beside this function.
            r.resize(qsizetype(st.size));
            zip_fread(f, r.data(), st.size);
            zip_fclose(f);
        }
    zip_close(z);
    return r;
}

// Replaces or adds one part of an archive.
void PutPart(const QString& AFile, const char* AName, const QByteArray& AContent)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFile).constData(), 0, &error);
    ASSERT_TRUE(z);
    // Must come from malloc: the last argument of zip_source_buffer hands the block to libzip,
    // which releases it with free. A pointer into AContent would not do.
    void* data = malloc(size_t(AContent.size()));
    memcpy(data, AContent.constData(), size_t(AContent.size()));
    zip_source_t* src = zip_source_buffer(z, data, zip_uint64_t(AContent.size()), 1);
    ASSERT_TRUE(src);
    // On success the archive owns the source. The overwrite flag replaces an entry of the same
    // name, where libzip would otherwise report an error.
    ASSERT_GE(zip_file_add(z, AName, src, ZIP_FL_OVERWRITE), 0);
    // libzip writes the changes only on closing, so the file is unchanged until here and a failed
    // write shows up in this result.
    ASSERT_EQ(zip_close(z), 0);
}

// A part whose archive entry declares a size of its choosing: the data is
// handed to libzip as already compressed (one stored deflate block), so the
// stated size is written as it stands.
struct LyingPart
{
    // A complete raw deflate stream, block header included.
    QByteArray Deflated;
    zip_uint64_t Declared = 0;
    // Offset of the next byte of Deflated to hand out.
    zip_uint64_t Pos = 0;
    zip_error_t Error{};

    // libzip calls this once for each step of reading the source, with the LyingPart as AUser. A
    // read returns the number of bytes delivered, and 0 once Pos has reached the end, which libzip
    // takes as the end of the data.
    static zip_int64_t Callback(void* AUser, void* AData, zip_uint64_t ALen, zip_source_cmd_t ACmd)
    {
        auto* s = static_cast<LyingPart*>(AUser);
        switch (ACmd) {
        // Rewinds, so that a source opened more than once starts from its first byte each time.
        case ZIP_SOURCE_OPEN:
            s->Pos = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t n = std::min<zip_uint64_t>(ALen, zip_uint64_t(s->Deflated.size()) - s->Pos);
            memcpy(AData, s->Deflated.constData() + s->Pos, n);
            s->Pos += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(AData);
            zip_stat_init(st);
            // Only fields flagged here are taken from the structure. Size, compressed size, method
            // and checksum are all given, so libzip can copy the data without compressing it and
            // finding out the real size.
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            st->size = s->Declared;
            st->comp_size = zip_uint64_t(s->Deflated.size());
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = 0;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->Error, AData, ALen);
        // libzip sends this when it drops the source, which makes it the owner of the object.
        // Deleting a part anywhere else after zip_source_function has succeeded would free it
        // twice.
        case ZIP_SOURCE_FREE:
            delete s;
            return 0;
        // The list of commands ends with -1. Seeking is not among them, so the source is read from
        // front to back.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&s->Error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// Replaces a part by its own content, declared as ADeclared bytes.
void PutLyingPart(const QString& AFile, const char* AName, zip_uint64_t ADeclared)
{
    const QByteArray content = Part(AFile, AName);
    // Part returns nothing for a misspelt name, and this stops the test before an empty part is
    // added under it.
    ASSERT_FALSE(content.isEmpty());
    // A stored deflate block keeps its length in 16 bits, so one block cannot hold more than 65535
    // bytes.
    ASSERT_LT(content.size(), 65536);
    auto* part = new LyingPart;
    const quint16 len = quint16(content.size());
    part->Deflated.append(char(1)); // the final block, stored
    // The length goes low byte first, followed by its complement in the same order. A part of 300
    // bytes (0x012C) gives 2C 01 and then D3 FE.
    part->Deflated.append(char(len & 0xFF)).append(char(len >> 8));
    part->Deflated.append(char(~len & 0xFF)).append(char((~len >> 8) & 0xFF));
    part->Deflated.append(content);
    part->Declared = ADeclared;
    zip_error_init(&part->Error);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFile).constData(), 0, &error);
    ASSERT_TRUE(z);
    // From here the part belongs to the source, and its callback deletes it.
    zip_source_t* src = zip_source_function(z, &LyingPart::Callback, part);
    ASSERT_TRUE(src);
    ASSERT_GE(zip_file_add(z, AName, src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
}

// The declared size of an archive entry.
zip_uint64_t DeclaredSize(const QString& AFile, const char* AName)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFile).constData(), ZIP_RDONLY, &error);
    if (!z)
        return 0;
    zip_stat_t st;
    // Reads the directory entry alone, so no buffer of the declared size is ever allocated. A
    // missing part gives 0.
    const zip_uint64_t r = zip_stat(z, AName, 0, &st) == 0 ? st.size : 0;
    zip_close(z);
    return r;
}

// The cell element of a worksheet part.
pugi::xml_node Cell(pugi::xml_document& ADoc, const QByteArray& ASheet, const char* ARef)
{
    // The returned node points into ADoc, so it is valid only while that document lives and is not
    // loaded again. The query compares local names, which makes it work with or without a
    // namespace prefix.
    ADoc.load_buffer(ASheet.constData(), size_t(ASheet.size()));
    return ADoc.select_node((std::string("//*[local-name()='c'][@r='") + ARef + "']").c_str()).node();
}

// Gives each test a copy with the values Height 12, Qty 7.5 and Label "North wall", mapped from
// cSource, and a temporary folder for the workbooks.
class ExcelGUIDsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetActionLogFolder(Dir.path());
        // The default format keeps the texts expected for numbers, such as 7.5, independent of
        // what ran before.
        SetNumberFormat(TqvNumberFormat());
        // The list is shared by the whole process, so it is emptied before and after each test.
        LegacyExcelFiles().clear();
        // Created without a parent, so no tree deletes it and TearDown has to.
        Copy = TqvTreeObject::New<TqvTreeObject>(nullptr);
        Copy->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("12"));
        Copy->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("7.5"));
        Copy->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Label"), QStringLiteral("North wall"));
        Map.Add(QString::fromLatin1(cSource), Copy);
    }
    void TearDown() override
    {
        delete Copy;
        LegacyExcelFiles().clear();
        InitializeProgramCore();
        // Points the log away from the temporary folder, as Dir is destroyed after TearDown.
        SetActionLogFolder(QString());
    }
    // A workbook with linked comments: B2 (Height, over a formula), C3 (no
    // property name: Qty), D4 (Label, a text), E5 (a path outside the copy)
    // and F6 (not a link).
    QString MakeWorkbook(const char* AName, bool AConnectedProperty)
    {
        const QString file = Dir.filePath(QString::fromLatin1(AName));
        lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Takeoff");
        // libxlsxwriter counts rows and columns from 0, so 1, 1 is B2 and 4, 4 is E5.
        worksheet_write_formula(ws, 1, 1, "=1+1", nullptr);
        // Builds the lines of a link comment. A null property leaves out the PropertyName line,
        // which makes the rewrite fall back to Qty.
        auto link = [](const char* APath, const char* AProperty) {
            std::string s = std::string("QVData=True\nPath=") + APath;
            if (AProperty)
                s += std::string("\nPropertyName=") + AProperty;
            return s;
        };
        const std::string b2 = link(cSource, "Height"), c3 = link(cSource, nullptr), d4 = link(cSource, "Label"),
                          e5 = link(cOutside, "Height");
        worksheet_write_comment(ws, 1, 1, b2.c_str());
        worksheet_write_comment(ws, 2, 2, c3.c_str());
        worksheet_write_comment(ws, 3, 3, d4.c_str());
        worksheet_write_comment(ws, 4, 4, e5.c_str());
        worksheet_write_comment(ws, 5, 5, "Just a note");
        // A value of its own for the outside link, so that a wrongly written Height (12) would
        // show.
        worksheet_write_number(ws, 4, 4, 3, nullptr);
        // Optional, so that tests cover both changing an existing property and adding a new one.
        if (AConnectedProperty)
            workbook_set_custom_property_boolean(wb, "QV9Connected", 1);
        // Written in either case, so that an unrelated property is there to be preserved.
        workbook_set_custom_property_string(wb, "Estimator", "Pat");
        // Closing writes the file and frees the workbook, so wb and ws must not be used
        // afterwards.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return file;
    }

    ScriptedDialogService Dialogs;
    TempDataDir Dir;
    TqvTreeObject* Copy = nullptr;
    TqvGUIDMap Map;
};

TEST_F(ExcelGUIDsTest, LinkedCommentsGetTheCopysGUIDAndValues)
{
    // With the property present its true must become false; without it the property must be added
    // as false. The two runs use different file names and expect the same result.
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "with QV9Connected" : "without QV9Connected");
        const QString file = MakeWorkbook(connected ? "a.xlsx" : "b.xlsx", connected);
        ASSERT_EQ(ReplaceGUIDsInExcel(file, &Map), erRewritten);

        const QString comments = QString::fromUtf8(Part(file, "xl/comments1.xml"));
        const QString path = QStringLiteral("Path=") + Copy->GetGUID();
        // B2, C3 and D4 link to the source. E5 lies outside the copy and F6 is no link, so neither
        // is counted.
        EXPECT_EQ(comments.count(path), 3);
        // No comment named Qty before the rewrite. C3 had no property name, and the default used
        // for it is written back into the comment.
        EXPECT_TRUE(comments.contains(QStringLiteral("PropertyName=Qty")));
        EXPECT_TRUE(comments.contains(QStringLiteral("PropertyName=Height")));
        EXPECT_FALSE(comments.contains(QString::fromLatin1(cSource)));
        EXPECT_TRUE(comments.contains(QString::fromLatin1(cOutside)));
        EXPECT_TRUE(comments.contains(QStringLiteral("Just a note")));

        const QByteArray sheet = Part(file, "xl/worksheets/sheet1.xml");
        // One document for each cell, because loading a document again would invalidate the nodes
        // taken from it earlier.
        pugi::xml_document d1, d2, d3, d4;
        pugi::xml_node b2 = Cell(d1, sheet, "B2");
        EXPECT_STREQ(b2.child_value("v"), "12");
        EXPECT_FALSE(b2.child("f")); // the value replaces the formula
        EXPECT_STREQ(Cell(d2, sheet, "C3").child_value("v"), "7.5");
        pugi::xml_node d4cell = Cell(d3, sheet, "D4");
        // Text is stored in the cell itself, under is and t, and not as an index into the shared
        // strings.
        EXPECT_STREQ(d4cell.attribute("t").value(), "inlineStr");
        EXPECT_STREQ(d4cell.child("is").child_value("t"), "North wall");
        EXPECT_STREQ(Cell(d4, sheet, "E5").child_value("v"), "3"); // outside the copy: untouched

        pugi::xml_document custom;
        const QByteArray props = Part(file, "docProps/custom.xml");
        ASSERT_TRUE(custom.load_buffer(props.constData(), size_t(props.size())));
        pugi::xml_node connectedNode = custom.select_node("//*[@name='QV9Connected']").node();
        ASSERT_TRUE(connectedNode);
        EXPECT_STREQ(connectedNode.first_child().name(), "vt:bool");
        EXPECT_STREQ(connectedNode.first_child().child_value(), "false");
        EXPECT_TRUE(custom.select_node("//*[@name='Estimator']").node());
    }
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(ExcelGUIDsTest, AWorkbookWithoutCustomPropertiesGetsThePartAndItsLinks)
{
    const QString file = Dir.filePath(QStringLiteral("plain.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    // Differs from the workbook helper in two ways that must also be accepted: a lower-case true
    // and line breaks of two characters.
    const QByteArray text = QByteArray("QVData=true\r\nPath=") + cSource;
    worksheet_write_comment(ws, 0, 0, text.constData());
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    // Makes sure the part is really absent at first, since the checks after the rewrite would mean
    // little otherwise.
    ASSERT_TRUE(Part(file, "docProps/custom.xml").isEmpty());

    ASSERT_EQ(ReplaceGUIDsInExcel(file, &Map), erRewritten);
    EXPECT_TRUE(Part(file, "docProps/custom.xml").contains("QV9Connected"));
    // Adding the part is not enough: an Office package also has to list its content type and reach
    // it through a relationship from the root.
    EXPECT_TRUE(Part(file, "[Content_Types].xml").contains("/docProps/custom.xml"));
    EXPECT_TRUE(Part(file, "_rels/.rels").contains("docProps/custom.xml"));
    // Read back as XML text, whose line breaks are line feeds.
    EXPECT_TRUE(QString::fromUtf8(Part(file, "xl/comments1.xml"))
                    .contains(QStringLiteral("Path=") + Copy->GetGUID() + QStringLiteral("\nPropertyName=Qty")));
    // A1 was given a comment but no value, so the rewrite has to supply the cell's value itself.
    EXPECT_TRUE(Part(file, "xl/worksheets/sheet1.xml").contains("<v>7.5</v>"));
}

TEST_F(ExcelGUIDsTest, LegacyAndUnreadableFilesStayAsTheyWere)
{
    struct Case
    {
        const char* name;
        QByteArray content;
        TExcelRewrite expected;
        bool errorBox;
    };
    // The old format is noted in LegacyExcelFiles without a message, while a file that is no
    // archive brings up the error box. The 25 bytes of the first content are 24 characters and the
    // terminating null.
    const Case cases[] = {
        {"old.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 binary workbook", 25), erLegacyFormat, false},
        {"broken.xlsx", QByteArray("not a zip archive"), erFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls pile up across the loop, and the count below is meant for this case alone.
        Dialogs.Calls.clear();
        const QString file = Dir.writeFile(QString::fromLatin1(c.name), c.content);
        EXPECT_EQ(ReplaceGUIDsInExcel(file, &Map), c.expected);
        EXPECT_EQ(Dir.readFile(QString::fromLatin1(c.name)), c.content);
        EXPECT_EQ(LegacyExcelFiles().contains(file), c.expected == erLegacyFormat);
        // An assertion, because the next check indexes the first call and must not run on an empty
        // list.
        ASSERT_EQ(Dialogs.Calls.size(), c.errorBox ? 1 : 0);
        if (c.errorBox) {
            EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Unable to open file in excel."));
        }
    }
}

TEST_F(ExcelGUIDsTest, RelationshipTargetsAboveThePackageRootAreRefused)
{
    const char* const comments = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
    const char* const document = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
    const char* const sheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
    struct Case
    {
        const char* part;
        const char* type;
        const char* target;
    };
    // Targets resolve from the folder of the part that owns the relationships. From xl/worksheets
    // four steps up go two beyond the root, and from the root a single step is already too many. A
    // leading slash starts at the root, so the step after it leaves the package. In the last row
    // worksheets/ leads down one level from xl and three steps up then end above the root.
    const Case cases[] = {
        {"xl/worksheets/_rels/sheet1.xml.rels", comments, "../../../../comments1.xml"},
        {"_rels/.rels", document, "../xl/workbook.xml"},
        {"xl/_rels/workbook.xml.rels", sheet, "/../xl/worksheets/sheet1.xml"},
        {"xl/_rels/workbook.xml.rels", sheet, "worksheets/../../../sheet1.xml"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " -> " + c.target);
        Dialogs.Calls.clear();
        const QString file = MakeWorkbook(QStringLiteral("hostile%1.xlsx").arg(++n).toUtf8().constData(), false);
        // The whole relationship part is replaced, so this one target is all the rewrite can
        // follow from it.
        const QByteArray rels = QByteArray("<?xml version=\"1.0\"?><Relationships xmlns=\"") +
                                "http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"" + c.type + "\" Target=\"" + c.target +
                                "\"/></Relationships>";
        PutPart(file, c.part, rels);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Read after PutPart, so the comparison is with the altered file that the rewrite
        // receives.
        const QByteArray before = f.readAll();
        f.close();

        EXPECT_EQ(ReplaceGUIDsInExcel(file, &Map), erFailed);
        EXPECT_EQ(Dir.readFile(QFileInfo(file).fileName()), before);
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Unable to open file in excel."));
        // The message box is the same for other failures, so only the log shows that the target
        // was the reason.
        EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Workbook refused: ") + file))
            << qPrintable(GetActionLogText());
        EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("lies outside the package")));
    }
}

// Three steps up from xl/worksheets also leave the package, but an external target is a link and
// not a part. It must not be resolved as one or stop the rewrite.
TEST_F(ExcelGUIDsTest, ExternalTargetsAboveThePackageAreNoParts)
{
    const QString file = MakeWorkbook("linked.xlsx", false);
    QByteArray rels = Part(file, "xl/worksheets/_rels/sheet1.xml.rels");
    // Inserted before the closing tag so that the existing relationships stay and the comments can
    // still be found.
    rels.replace("</Relationships>",
                 "<Relationship Id=\"rId99\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships/hyperlink\" Target=\"../../../other.xlsx\" TargetMode=\"External\"/>"
                 "</Relationships>");
    PutPart(file, "xl/worksheets/_rels/sheet1.xml.rels", rels);
    ASSERT_EQ(ReplaceGUIDsInExcel(file, &Map), erRewritten);
    EXPECT_TRUE(Part(file, "xl/comments1.xml").contains(Copy->GetGUID().toUtf8()));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(ExcelGUIDsTest, PartsDeclaringMoreThanTheArchiveCanHoldAreRefused)
{
    struct Case
    {
        const char* part;
        zip_uint64_t declared;
    };
    const Case cases[] = {
        {"xl/workbook.xml", 4000000000u},     // read while rewriting
        {"_rels/.rels", 4000000000u},         // read while opening
        {"xl/comments1.xml", 20000000u},      // below the absolute cap, beyond deflate's ratio
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        Dialogs.Calls.clear();
        const QString file = MakeWorkbook(QStringLiteral("bomb%1.xlsx").arg(++n).toUtf8().constData(), false);
        PutLyingPart(file, c.part, c.declared);
        // Confirms that the false size reached the archive, as a refusal would otherwise prove
        // nothing about it.
        ASSERT_EQ(DeclaredSize(file, c.part), c.declared);
        // Keeps the third case meaningful. Deflate expands at most about 1032 times, so 16384
        // bytes could yield roughly 16.9 million, still less than the 20000000 declared.
        EXPECT_LT(QFileInfo(file).size(), 16 * 1024);
        const QByteArray before = Dir.readFile(QFileInfo(file).fileName());

        EXPECT_EQ(ReplaceGUIDsInExcel(file, &Map), erFailed);
        EXPECT_EQ(Dir.readFile(QFileInfo(file).fileName()), before);
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Unable to open file in excel."));
        // The log has to name the part and its declared size, which ties the refusal to the size
        // and not to some other damage.
        EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("The part %1 declares %2 bytes")
                                                    .arg(QLatin1String(c.part))
                                                    .arg(c.declared)))
            << qPrintable(GetActionLogText());
    }
}

TEST_F(ExcelGUIDsTest, CommentLines)
{
    // The path line has a leading space, a lower-case name and spaces around the sign. It must be
    // found as Path all the same, and its value comes back trimmed.
    QStringList lines{QStringLiteral("QVData=true"), QStringLiteral(" path = {A}"), QString()};
    EXPECT_EQ(ExcelLineValue(lines, QStringLiteral("Path")), QStringLiteral("{A}"));
    EXPECT_EQ(ExcelLineValue(lines, QStringLiteral("PropertyName")), QString());
    SetExcelLineValue(lines, QStringLiteral("Path"), QStringLiteral("{B}"));
    SetExcelLineValue(lines, QStringLiteral("PropertyName"), QStringLiteral("Qty"));
    // Setting a value keeps the line up to and including the equals sign, so " path = {A}" turns
    // into " path ={B}". A name not yet present gets a new line, placed before the empty line at
    // the end.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("QVData=true"), QStringLiteral(" path ={B}"),
                                  QStringLiteral("PropertyName=Qty"), QString()}));
}

} // namespace
