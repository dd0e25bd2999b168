/*
 * Keeps a library of count definitions, grouped into categories, in two in-memory tables and moves
 * them to and from one password-protected ZIP archive holding a single XML entry. A load goes from
 * archive to bytes, to decoded text, to XML, to tables; a save runs the same path backwards. When
 * the file is missing, empty or unreadable, built-in defaults fill the tables instead. The archive
 * functions report trouble by throwing EqvException, which the load and save methods catch and
 * turn into message texts. A failed load also leaves a flag that the next save acts on, so the two
 * share state beyond the tables. The lookups at the end hand out row numbers, not copies.
 */
#include "autocount/qvCountLibrary.h"

#include "base/qvZipFiles.h"
#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "model/qvSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUuid>

#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

// The trailing space is part of the prefix, so removing it leaves the bare name with no leading
// blank.
const QString cScaledPrefix = QStringLiteral("(scaled) ");
const QString cCountLibraryFileName = QStringLiteral("QV_CountLibraries.dat");
const QString cCountLibraryEntryName = QStringLiteral("CountLibraries.xml");

namespace
{
QString& folderOverride()
{
    // Empty stands for no override, so setting an empty folder brings back the program data
    // folder.
    static QString folder;
    return folder;
}

// Windows-1252 in 0x80..0x9F (0 where the code page leaves a byte undefined:
// taken as the C1 control of the same number).
constexpr char16_t cWin1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString cut(const QString& AText, int AWidth) { return AText.left(AWidth); }

// Reads decimal digits only; missing, malformed or overflowing text gives 0, so a bad attribute
// never stops a load.
int64_t wholeNumber(const QString& AText)
{
    bool ok = false;
    const qlonglong v = AText.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

double decimalNumber(const QString& AText)
{
    bool ok = false;
    const double v = AText.trimmed().toDouble(&ok); // "." whatever the locale
    return ok ? v : 0;
}

QString attrText(const pugi::xml_node& ANode, const char* AName)
{
    return QString::fromUtf8(ANode.attribute(AName).value());
}

void setAttr(pugi::xml_node ANode, const char* AName, const QString& AValue)
{
    // Appends without looking for an existing attribute of that name, so call it once per name on
    // a freshly made node. pugixml copies the value, so the temporary UTF-8 bytes may go right
    // after.
    ANode.append_attribute(AName).set_value(AValue.toUtf8().constData());
}

// ZIP_ER_* of an archive or a file as text.
QString zipReason(zip_error_t* AError) { return QString::fromUtf8(zip_error_strerror(AError)); }
} // namespace

// ---- Texts ------------------------------------------------------------------------------------

QString LibNameWithoutPrefix(const QString& AName)
{
    QString name = AName;
    // Removes the prefix wherever it occurs and in any letter case: "(Scaled) Can Spots" becomes
    // "Can Spots".
    return name.remove(cScaledPrefix, Qt::CaseInsensitive);
}

QString LibStoredName(const QString& AName, bool AScaled)
{
    // The cut comes after the prefix is added, so the nine characters of the prefix count towards
    // the width and a long scaled name loses its end sooner than an unscaled one.
    return cut(AScaled ? cScaledPrefix + AName : AName, cLibCountNameWidth);
}

// Six significant digits: 1.0 gives "1" and 0.33333333 gives "0.333333", so a finer value comes
// back rounded after a save and a load.
QString LibFloatText(double AValue) { return QString::number(AValue, 'g', 6); }

QString DecodeLibraryText(const QByteArray& ABytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(ABytes);
    // The choice is made for the whole text: a single invalid sequence has everything read again
    // byte by byte. A lone byte 0xE9 between plain letters is invalid UTF-8, for example, and ends
    // up as U+00E9 below.
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(ABytes.size());
    for (const char c : ABytes)
    {
        const auto b = uchar(c);
        if (b >= 0x80 && b <= 0x9F && cWin1252High[b - 0x80] != 0)
            text += QChar(cWin1252High[b - 0x80]);
        else
            text += QChar(b);
    }
    return text;
}

QString DefaultCountLibraryPassword() { return QStringLiteral("ZQX#CNTLIB&VAULT$ R73"); }

QString CountLibraryPassword()
{
    // Asked for at each load and each save; without a settings object the default applies.
    TqvSettings* s = Settings();
    return s ? s->GetSettingAsString(QStringLiteral("COUNTLIBRARYPASSWORD"), DefaultCountLibraryPassword())
             : DefaultCountLibraryPassword();
}

QString CountLibraryFolder() { return folderOverride().isEmpty() ? ProgramDataFolder() : folderOverride(); }
void SetCountLibraryFolder(const QString& AFolder) { folderOverride() = AFolder; }

// ---- The archive ------------------------------------------------------------------------------

QByteArray ReadCountLibraryArchive(const QString& AFileName, const QString& APassword)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EqvException(QStringLiteral("The file could not be opened: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    file.close();
    zip_error_t error;
    zip_error_init(&error);
    // The source only refers to the memory of bytes (the 0 says libzip must not free it), so bytes
    // has to outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive)
    {
        const QString reason = zipReason(&error);
        // zip_open_from_source takes over the source only when it succeeds; after a failure it is
        // still ours to free.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw EqvException(QStringLiteral("It is no readable ZIP archive (%1)").arg(reason));
    }
    zip_error_fini(&error);
    // Throws every time, so the code after a call to it can rely on the check having passed. The
    // reason is copied first because its text belongs to the archive that zip_discard frees.
    const auto fail = [&](const QString& AWhat) {
        const QString reason = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw EqvException(QStringLiteral("%1 (%2)").arg(AWhat, reason));
    };
    const QByteArray name = cCountLibraryEntryName.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, name.constData(), 0, &st) < 0 || !(st.valid & ZIP_STAT_SIZE))
        fail(QStringLiteral("The entry \"%1\" is missing").arg(cCountLibraryEntryName));
    // The size is checked before it is used to allocate the buffer, so an entry claiming more than
    // 64 MiB is refused without reserving memory for it.
    if (st.size > 64u * 1024 * 1024)
        fail(QStringLiteral("The entry \"%1\" is too large").arg(cCountLibraryEntryName));
    const QByteArray password = APassword.toUtf8();
    zip_file_t* entry = zip_fopen_encrypted(archive, name.constData(), 0, password.constData());
    if (!entry)
        fail(QStringLiteral("The entry \"%1\" could not be opened").arg(cCountLibraryEntryName));
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    // An entry of size 0 is no error: it gives an empty array, which LoadCountLibraries answers
    // with the default library.
    const zip_int64_t read = data.isEmpty() ? 0 : zip_fread(entry, data.data(), st.size);
    const bool ok = read == zip_int64_t(st.size);
    if (!ok)
    {
        // The error text belongs to the entry, so it is copied before the entry is closed.
        const QString reason = QString::fromUtf8(zip_file_strerror(entry));
        zip_fclose(entry);
        zip_discard(archive);
        throw EqvException(QStringLiteral("The entry \"%1\" could not be read (%2)").arg(cCountLibraryEntryName, reason));
    }
    if (zip_fclose(entry) != 0)
        fail(QStringLiteral("The entry \"%1\" is damaged").arg(cCountLibraryEntryName));
    zip_discard(archive);
    return data;
}

void WriteCountLibraryArchive(const QString& AFileName, const QString& APassword, const QByteArray& AXml)
{
    const QByteArray bytes = ZipInMemory({{cCountLibraryEntryName, AXml}}, APassword, 9, false);
    QSaveFile out(AFileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // open or write leaves the previous library as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EqvException(out.errorString());
}

// ---- The tables -------------------------------------------------------------------------------

QString TqvCountLibrary::FileName() const { return QDir(CountLibraryFolder()).filePath(cCountLibraryFileName); }

const QStringList& TqvCountLibrary::DefaultCategoryGUIDs()
{
    // Fixed values, so the default categories have the same identity each time they are created.
    // CreateCountLibrary pairs them with names by position.
    static const QStringList guids = {QStringLiteral("5b0e7f2a-3c41-4d8e-9a61-2f7c0d4b8e13"),
                                      QStringLiteral("9d4a1c6e-72b5-4f09-b3e8-6a1d5c2f7b40"),
                                      QStringLiteral("e3f85b27-0a9c-4c6d-8e12-b7d40f93a5c8")};
    return guids;
}

void TqvCountLibrary::CreateCountLibrary()
{
    mem_Categories.clear();
    mem_Counts.clear();
    const QStringList& guids = DefaultCategoryGUIDs();
    mem_Categories.push_back({guids[0], QStringLiteral("Electrical Plan")});
    mem_Categories.push_back({guids[1], QStringLiteral("Lighting Plan")});
    mem_Categories.push_back({guids[2], QStringLiteral("Communications Plan")});
    struct TDefault
    {
        const char* Name;
        int Type;
        int64_t Color;
    };
    static const TDefault defaults[] = {
        {"Duplex Outlets", 1, 0x008080}, {"1/2 Hot Duplex Outlets", 0, 0xFF0000}, {"220v Outlets", 0, 0x00FF00},
        {"TV Outlets", 2, 0xFF00FF},     {"Floor Lights", 4, 0x0000FF},           {"Can Spots", 3, 0xFFFF00},
        {"Can Spots (Fish-Eye)", 1, 0x800080}, {"Floor Outlets", 0, 0x008000}};
    // All the defaults go into the first category, as scaled counts with both scale factors 1; the
    // other two categories start empty.
    for (const TDefault& d : defaults)
        mem_Counts.push_back({guids[0], LibStoredName(QString::fromLatin1(d.Name), true), d.Color, d.Type, true, 1.0, 1.0});
}

QByteArray TqvCountLibrary::TablesToXml() const
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.append_child("Count_Library");
    for (const TqvLibCategory& category : mem_Categories)
    {
        pugi::xml_node c = root.append_child("Category");
        setAttr(c, "guid", category.GUID);
        setAttr(c, "name", category.NAME);
        for (const TqvLibCount& count : mem_Counts)
        {
            // Counts are written only beneath the category whose GUID they carry. A count whose
            // category is not in the table is therefore left out of the file.
            if (count.CAT_GUID != category.GUID)
                continue;
            // AddCountNode
            pugi::xml_node n = c.append_child("Count");
            setAttr(n, "guid", category.GUID);
            // The name goes out without its prefix, since the "scaled" attribute carries that fact
            // and ReadStreamToTables puts the prefix back from it. "(scaled) TV Outlets" is
            // written as name "TV Outlets" with scaled "true".
            setAttr(n, "name", LibNameWithoutPrefix(count.NAME));
            // Written in decimal, the form wholeNumber reads back: 0x008080 becomes "32896".
            setAttr(n, "color", QString::number(count.COLOR));
            setAttr(n, "count_type", QString::number(count.TYPE));
            setAttr(n, "scaled", count.SCALED ? QStringLiteral("true") : QStringLiteral("false"));
            setAttr(n, "sc_width", LibFloatText(count.SC_WIDTH));
            setAttr(n, "sc_length", LibFloatText(count.SC_LENGTH));
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string s = out.str();
    return QByteArray(s.data(), qsizetype(s.size()));
}

void TqvCountLibrary::ReadStreamToTables(const QByteArray& AXml)
{
    // The bytes are brought to UTF-8 first and the parser is told so, which makes it disregard any
    // other encoding the XML declaration may name.
    const QByteArray utf8 = DecodeLibraryText(AXml).toUtf8();
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result || !doc.document_element())
        throw EqvException(QStringLiteral("The library is no XML document (%1)").arg(QString::fromUtf8(result.description())));
    // Filled apart from the members and moved in at the end, so a document that is refused leaves
    // the current tables untouched.
    std::vector<TqvLibCategory> categories;
    std::vector<TqvLibCount> counts;
    for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling())
    {
        // Skips nodes such as text. Element names are not checked: each element below the root
        // counts as a category, and each element below that as a count.
        if (c.type() != pugi::node_element)
            continue;
        const TqvLibCategory category{cut(attrText(c, "guid"), cLibGuidWidth), cut(attrText(c, "name"), cLibCategoryNameWidth)};
        categories.push_back(category);
        // LoadCountLibNode: the category comes from the enclosing element.
        for (pugi::xml_node n = c.first_child(); n; n = n.next_sibling())
        {
            if (n.type() != pugi::node_element)
                continue;
            TqvLibCount count;
            // Uses the GUID after its cut, so a count still matches its category when the file
            // held an overlong one; the count's own "guid" attribute is ignored.
            count.CAT_GUID = category.GUID;
            // Only "true", in any letter case, means scaled; a missing attribute or "1" does not.
            count.SCALED = attrText(n, "scaled").toLower() == QLatin1String("true");
            count.NAME = LibStoredName(attrText(n, "name"), count.SCALED);
            count.COLOR = wholeNumber(attrText(n, "color"));
            count.TYPE = int(wholeNumber(attrText(n, "count_type")));
            // Types run from 0 to 4; a 7 in the file, like unreadable text, becomes 0.
            if (count.TYPE < 0 || count.TYPE > 4)
                count.TYPE = 0;
            // A missing or malformed factor becomes 0, not the 1 that the default counts have.
            count.SC_WIDTH = decimalNumber(attrText(n, "sc_width"));
            count.SC_LENGTH = decimalNumber(attrText(n, "sc_length"));
            counts.push_back(count);
        }
    }
    mem_Categories = std::move(categories);
    mem_Counts = std::move(counts);
}

// Returns true in every case; a file that could not be read shows only in LoadError. A missing
// file is not an error, and the defaults then exist only in memory until a save.
bool TqvCountLibrary::LoadCountLibraries()
{
    LoadError.clear();
    FBackupPending = false;
    const QString name = FileName();
    if (!QFileInfo::exists(name))
    {
        CreateCountLibrary();
        return true;
    }
    try
    {
        const QByteArray xml = ReadCountLibraryArchive(name, CountLibraryPassword());
        if (xml.trimmed().isEmpty())
            CreateCountLibrary();
        else
            ReadStreamToTables(xml);
    }
    catch (const EqvException& e)
    {
        CreateCountLibrary();
        // The defaults now stand in for a file that may still hold the user's data, so the next
        // save must copy that file before overwriting it.
        FBackupPending = true;
        LoadError = QStringLiteral("The count library \"%1\" could not be read: %2.\r\nThe default library is shown; "
                                   "the file is kept as \"%3.bak\" before the library is saved again.")
                        .arg(QDir::toNativeSeparators(name), e.Message(), cCountLibraryFileName);
    }
    return true;
}

bool TqvCountLibrary::SaveLibraryDat()
{
    SaveError.clear();
    const QString name = FileName();
    try
    {
        if (FBackupPending && QFileInfo::exists(name))
        {
            const QString backup = name + QStringLiteral(".bak");
            // QFile::copy does not overwrite, so an older backup has to go first.
            QFile::remove(backup);
            if (!QFile::copy(name, backup))
                throw EqvException(QStringLiteral("The unreadable file could not be kept as \"%1\"").arg(backup));
        }
        // Reached only when the copy succeeded or none was needed. A failed copy throws above, so
        // the unreadable file is not overwritten and the next save tries the copy again. Once
        // cleared, later saves leave the backup alone instead of replacing it with the new
        // library.
        FBackupPending = false;
        WriteCountLibraryArchive(name, CountLibraryPassword(), TablesToXml());
    }
    catch (const EqvException& e)
    {
        SaveError = QStringLiteral("The count library \"%1\" could not be written: %2.\r\nThe changes are kept until "
                                   "the wizard closes.")
                        .arg(QDir::toNativeSeparators(name), e.Message());
        return false;
    }
    return true;
}

// Gives indexes into mem_Counts in table order, which hold only until rows are removed or
// reordered. The search looks in the stored name, prefix included, so "scaled" finds every scaled
// count; a blank search gives the whole category.
std::vector<int> TqvCountLibrary::CountsOf(const QString& ACatGUID, const QString& ASearch) const
{
    const QString search = ASearch.trimmed();
    std::vector<int> rows;
    for (int i = 0; i < int(mem_Counts.size()); ++i)
    {
        const TqvLibCount& c = mem_Counts[size_t(i)];
        if (c.CAT_GUID == ACatGUID && (search.isEmpty() || c.NAME.contains(search, Qt::CaseInsensitive)))
            rows.push_back(i);
    }
    return rows;
}

int TqvCountLibrary::CategoryIndex(const QString& AGUID) const
{
    // The GUID must match exactly, letter case included, whereas the name lookups below ignore
    // case.
    for (int i = 0; i < int(mem_Categories.size()); ++i)
        if (mem_Categories[size_t(i)].GUID == AGUID)
            return i;
    return -1;
}

int TqvCountLibrary::CategoryByName(const QString& AName) const
{
    for (int i = 0; i < int(mem_Categories.size()); ++i)
        if (mem_Categories[size_t(i)].NAME.compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Compares the stored name, so "TV Outlets" does not find "(scaled) TV Outlets"; CountByPlainName
// does. With equal names the first row wins.
int TqvCountLibrary::CountByName(const QString& ACatGUID, const QString& AName) const
{
    for (int i : CountsOf(ACatGUID))
        if (mem_Counts[size_t(i)].NAME.compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TqvCountLibrary::CountByPlainName(const QString& ACatGUID, const QString& AName) const
{
    // Only the stored name is stripped, so AName has to come without the prefix to match.
    for (int i : CountsOf(ACatGUID))
        if (LibNameWithoutPrefix(mem_Counts[size_t(i)].NAME).compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TqvCountLibrary::AddCategory(const QString& AName)
{
    // The new GUID is in upper case with braces, unlike the default ones, so later lookups need
    // the text exactly as stored here. Names are not checked for duplicates; CategoryByName lets a
    // caller do that first. The row stays in memory until SaveLibraryDat.
    mem_Categories.push_back({QUuid::createUuid().toString().toUpper(), cut(AName, cLibCategoryNameWidth)});
    return int(mem_Categories.size()) - 1;
}
