/*
 * Builds the crash package: an XML header, the exception text, the action log and the cursor shot,
 * zipped in memory under a password and written to one file. GenerateVorneBug drives the rest: it
 * collects the bytes of the parts, has CreateHeaderXML describe the report, and gives up at the
 * first empty part. The page data arrives ready made in the parts and is the one optional entry.
 * No state is kept between calls.
 */
#include "online/crash/qvCrashPackage.h"

#include "base/qvExceptions.h"
#include "base/qvSystem.h"
#include "model/qvSettings.h"
#include "shell/qvSplash.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

namespace {
// A null QString becomes an empty text here, not a null pointer, so unknown values still appear as
// empty attributes. The temporary byte array lives until the statement ends, and pugixml has
// copied the text by then.
void attr(pugi::xml_node ANode, const char* AName, const QString& AValue)
{
    ANode.append_attribute(AName).set_value(AValue.toUtf8().constData());
}

// Joins the lines with CRLF, with none after the last. Carriage returns are taken out first, so a
// line "a\r" split from a CRLF text ends in "\r\n" and not in "\r\r\n".
QByteArray crlfText(const QStringList& ALines)
{
    QStringList lines;
    for (const QString& l : ALines)
        lines << QString(l).remove(QLatin1Char('\r'));
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

void AddFileNodeToXML(pugi::xml_node AParent, int AType, const QString& AFileName)
{
    pugi::xml_node file = AParent.append_child("file");
    file.append_attribute("type").set_value(AType);
    attr(file, "filename", AFileName);
}
}

// GetPageStructure locks the page archive with this password too, so a change here affects both
// archives.
QString CrashPackagePassword() { return SettingText(QStringLiteral("BUGREPORTPASSWORD"), QStringLiteral("tolbranex4%8")); }
QString CrashPagePassPhrase()
{
    return SettingText(QStringLiteral("BUGREPORTPAGEKEY"), QStringLiteral("KWM%&*?72?&528?&"));
}
QString CrashProductName() { return QStringLiteral("Quarvelle"); }
QString CrashEditionName() { return EditionLabel(); }

QByteArray CreateHeaderXML(const TqvCrashPackageParts& AParts)
{
    const TqvExceptionRec& r = AParts.Rec;
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.append_child("root");

    // PopulateInfoBlockNode
    pugi::xml_node info = root.append_child("info");
    pugi::xml_node user = info.append_child("user");
    attr(user, "user_name", r.sUserName);
    attr(user, "customer_acct", r.sCustAcct);
    attr(user, "pin", QString());
    attr(user, "contact_email", r.sUserEmail);
    attr(user, "timestamp", r.sTimestamp);
    attr(info.append_child("project"), "project_name", AParts.ProjectName);
    pugi::xml_node env = info.append_child("environment");
    attr(env, "computer_name", r.sComputerName);
    attr(env, "total_memory", r.sTotalMemory);
    attr(env, "free_memory", r.sFreeMemory);
    attr(env, "total_disk", r.sTotalDisk);
    attr(env, "free_disk", r.sFreeDisk);
    attr(env, "up_time", r.sSystemUpTime);
    attr(env, "processor", r.sProcessor);
    attr(env, "display_mode", r.sDisplayMode);
    attr(env, "display_dpi", r.sDisplayDPI);
    attr(env, "video_card", r.sVideoCard);
    pugi::xml_node os = info.append_child("operating_system");
    attr(os, "wintype", r.sWindowsType);
    attr(os, "build", r.sBuild);
    attr(os, "update", r.sUpdate);
    attr(os, "language", r.sLanguage);
    attr(os, "charset", r.sCharset);

    // PopulateAttachmentsNode: the list names these files whatever travels.
    pugi::xml_node att = root.append_child("attachments");
    AddFileNodeToXML(att, 4, QStringLiteral("ExceptionBlock.txt"));
    AddFileNodeToXML(att, 4, QStringLiteral("QVLogBlock.txt"));
    AddFileNodeToXML(att, 3, QStringLiteral("CursorShot.bmp"));
    AddFileNodeToXML(att, 5, QStringLiteral("Quarvelle.elf"));
    if (AParts.AdvancedValid)
        AddFileNodeToXML(att, 2, QStringLiteral("Page.zip"));
    // The count is written as a number and must change with the calls above: four fixed files, and
    // a fifth when AdvancedValid lists the page.
    att.append_attribute("count").set_value(AParts.AdvancedValid ? 5 : 4);

    // PopulateDevelopmentNode
    pugi::xml_node dev = root.append_child("development");
    pugi::xml_node product = dev.append_child("product");
    attr(product, "name", CrashProductName());
    attr(product, "version", ProgramVersion4());
    attr(product, "edition", CrashEditionName());
    pugi::xml_node code = dev.append_child("code");
    attr(code, "unit", r.sUnit);
    attr(code, "class", r.sClass);
    attr(code, "method", r.sMethod);
    attr(code, "line", r.sLine);
    attr(code, "type", r.sType);
    attr(code, "message", r.sMessage);
    pugi::xml_node details = dev.append_child("bug_report_details");
    attr(details, "category", QString());
    attr(details, "reproducibility", QString());
    attr(details, "priority", QString());
    attr(details, "severity", AParts.AdvancedValid ? QStringLiteral("major") : QStringLiteral("minor"));
    attr(dev.append_child("description"), "user_supplied", AParts.Description);
    attr(dev.append_child("view_status"), "state", QStringLiteral("private"));

    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

QByteArray GetExceptionBlock(const TqvCrashPackageParts& AParts)
{
    // Blank lines alone count as empty: {"", "  "} joins to two blanks, which trim to nothing, and
    // GenerateVorneBug then refuses the report.
    return AParts.ExceptionBlock.join(QString()).trimmed().isEmpty() ? QByteArray() : crlfText(AParts.ExceptionBlock);
}

QByteArray GetQVLogBlock(const TqvCrashPackageParts& AParts)
{
    // Splitting at "\n" leaves the "\r" of CRLF lines in place; crlfText removes it. A line break
    // at the end of the log survives as a last empty line.
    return AParts.ActionLog.trimmed().isEmpty() ? QByteArray() : crlfText(AParts.ActionLog.split(QLatin1Char('\n')));
}

QByteArray GetCursorPicture(const TqvCrashPackageParts& AParts)
{
    if (AParts.CursorShot.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    AParts.CursorShot.save(&buffer, "BMP");
    return data;
}

bool GenerateVorneBug(const QString& AFileName, const TqvCrashPackageParts& AParts, QString& AError)
{
    // These three parts and the header are built before events are processed below. PageData is
    // still read from AParts afterwards, so AParts must stay valid for the whole call.
    const std::vector<std::pair<QString, QByteArray>> parts{
        {QStringLiteral("ExceptionBlock.txt"), GetExceptionBlock(AParts)},
        {QStringLiteral("QVLogBlock.txt"), GetQVLogBlock(AParts)},
        {QStringLiteral("CursorShot.bmp"), GetCursorPicture(AParts)}};
    // Runs parallel to the list above: the index of the empty part picks its name for the message,
    // so both must keep the same order.
    const QStringList partNames{QStringLiteral("the exception text"), QStringLiteral("the action log"),
                                QStringLiteral("the cursor shot")};
    std::vector<std::pair<QString, QByteArray>> entries{{QStringLiteral("Header.xml"), CreateHeaderXML(AParts)}};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].second.isEmpty()) {
            AError = QStringLiteral("The report could not be built: %1 is empty.").arg(partNames[int(i)]);
            return false;
        }
        entries.push_back(parts[i]);
        QCoreApplication::processEvents();
    }
    // This entry depends on PageData alone, while the header's file list and severity follow
    // AdvancedValid.
    if (!AParts.PageData.isEmpty())
        entries.emplace_back(QStringLiteral("Page.AC$"), AParts.PageData);
    try {
        const QByteArray zip = ZipInMemory(entries, CrashPackagePassword(), 1);
        QSaveFile file(AFileName);
        // QSaveFile writes to a temporary file and replaces the target only at commit(). A failed
        // open or a short write skips the commit, so an older file of that name stays as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size() || !file.commit()) {
            AError = QStringLiteral("The report could not be written to %1: %2").arg(AFileName, file.errorString());
            return false;
        }
    } catch (const EqvException& e) {
        AError = QStringLiteral("The report could not be built: ") + e.Message();
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}
