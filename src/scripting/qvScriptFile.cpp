/*
 * Moves a script property's script between memory and disk, as plain source or as an XML document,
 * with the file name alone choosing the form. Saving fills a pugixml document through thin node
 * wrappers, prints it to bytes and passes them to a single writer; loading parses and checks the
 * whole file before it touches the property. The wrappers are mere handles into the document, and
 * only TQVScript holds the shared pointer that keeps it alive, so a TParameters or TParameter must
 * not outlive the last TQVScript of its document. Failures travel as EqvException, which
 * LoadScriptFile turns into false.
 */
#include "scripting/qvScriptFile.h"

#include "base/qvExceptions.h"
#include "model/qvScriptProperty.h"

#include <QFile>
#include <QSaveFile>

#include <cstring>
#include <sstream>

namespace {

const char* const kRoot = "QVScript";

// The returned pointer refers to the bytes inside AStore, so the caller's string must live until
// pugixml has taken its copy in set_value or set.
pugi::char_t const* toPugi(const QString& AText, std::string& AStore)
{
    AStore = AText.toStdString();
    return AStore.c_str();
}

QString fromPugi(const char* AText) { return QString::fromUtf8(AText); }

// Lines of the editor's text, whatever their ends.
QStringList sourceLines(const QString& AText)
{
    // CR LF has to be folded before a lone CR, or "a\r\nb" would become three lines with an empty
    // one in the middle. An empty text gives one empty line, not an empty list.
    QString t = AText;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

void writeFile(const QString& AFileName, const QByteArray& ABytes)
{
    // QSaveFile collects the bytes in a temporary file and replaces the target only in commit, so
    // a failed open or write leaves an earlier file as it was.
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(ABytes) != ABytes.size() || !f.commit())
        throw EqvException(QStringLiteral("Cannot write the file \"%1\"").arg(AFileName));
}

} // namespace

// A missing attribute, or a TParameter without a node, reads as an empty text.
QString TParameter::Name() const { return fromPugi(FNode.attribute("Name").value()); }

void TParameter::SetName(const QString& AValue)
{
    std::string s;
    pugi::xml_attribute a = FNode.attribute("Name");
    // Appending without this test would give the element a second attribute of the same name.
    if (!a) a = FNode.append_attribute("Name");
    a.set_value(toPugi(AValue, s));
}

QString TParameter::Value() const { return fromPugi(FNode.attribute("Value").value()); }

void TParameter::SetValue(const QString& AValue)
{
    std::string s;
    pugi::xml_attribute a = FNode.attribute("Value");
    if (!a) a = FNode.append_attribute("Value");
    a.set_value(toPugi(AValue, s));
}

// Walks the siblings each time, so the cost grows with the list. Children with another element
// name are skipped, and Parameter and Insert number the elements the same way.
int TParameters::Count() const
{
    int n = 0;
    for (pugi::xml_node c = FNode.child("Parameter"); c; c = c.next_sibling("Parameter")) ++n;
    return n;
}

TParameter TParameters::Parameter(int AIndex) const
{
    int i = 0;
    for (pugi::xml_node c = FNode.child("Parameter"); c; c = c.next_sibling("Parameter"))
        if (i++ == AIndex) return TParameter(c);
    // Reached for a negative index as well as for one past the end, since neither ever equals the
    // counter.
    throw EqvException(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

TParameter TParameters::Add() { return TParameter(FNode.append_child("Parameter")); }

TParameter TParameters::Insert(int AIndex)
{
    // No element stands at the end position to insert before, so that case appends. With two
    // parameters, 0 and 1 insert, 2 appends and 3 raises.
    if (AIndex == Count()) return Add();
    int i = 0;
    for (pugi::xml_node c = FNode.child("Parameter"); c; c = c.next_sibling("Parameter"))
        if (i++ == AIndex) return TParameter(FNode.insert_child_before("Parameter", c));
    throw EqvException(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

int TQVScript::IntAttribute(const char* AName, bool* AOk) const
{
    const pugi::xml_attribute a = FNode.attribute(AName);
    bool ok = false;
    // A missing attribute and a text such as "1x" both leave ok false, which is the only way to
    // tell them from a genuine "0".
    const int v = a ? QString::fromUtf8(a.value()).toInt(&ok, 10) : 0;
    if (AOk) *AOk = ok;
    return ok ? v : 0;
}

void TQVScript::SetIntAttribute(const char* AName, int AValue)
{
    pugi::xml_attribute a = FNode.attribute(AName);
    if (!a) a = FNode.append_attribute(AName);
    a.set_value(AValue);
}

// Makes the element when it is missing, so even a read such as SourceCode() can alter the
// document; that is why the callers are not const.
pugi::xml_node TQVScript::Child(const char* AName)
{
    pugi::xml_node c = FNode.child(AName);
    if (c) return c;
    // "Parameters" stands before "SourceCode".
    if (std::strcmp(AName, "Parameters") == 0)
        if (pugi::xml_node source = FNode.child("SourceCode")) return FNode.insert_child_before(AName, source);
    return FNode.append_child(AName);
}

TParameters TQVScript::Parameters() { return TParameters(Child("Parameters")); }

QString TQVScript::SourceCode() { return fromPugi(Child("SourceCode").text().get()); }

void TQVScript::SetSourceCode(const QString& AValue)
{
    std::string s;
    Child("SourceCode").text().set(toPugi(AValue, s));
}

void TQVScript::SaveToFile(const QString& AFileName) const
{
    std::ostringstream out;
    // Starts at the document rather than the root because the declaration is the root's sibling.
    // Raw format adds no line ends, so the CR LF after each top-level node is written here.
    for (pugi::xml_node n = FDocument->first_child(); n; n = n.next_sibling()) {
        n.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        out << "\r\n";
    }
    const std::string bytes = out.str();
    writeFile(AFileName, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

TQVScript NewQVScript()
{
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node decl = doc->append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    pugi::xml_node root = doc->append_child(kRoot);
    return TQVScript(doc, root);
}

TQVScript LoadQVScript(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) throw EqvException(QStringLiteral("Cannot open the file \"%1\"").arg(AFileName));
    const QByteArray bytes = f.readAll();
    auto doc = std::make_shared<pugi::xml_document>();
    // The default options drop the XML declaration; asking for it keeps that line when a loaded
    // script is saved again.
    const pugi::xml_parse_result r =
        doc->load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_declaration);
    if (!r) throw EqvException(QStringLiteral("\"%1\" is not an XML document: %2").arg(AFileName, QString::fromUtf8(r.description())));
    pugi::xml_node root = doc->document_element();
    // A document without a root element gives a null node with an empty name, so it is refused
    // here too.
    if (std::strcmp(root.name(), kRoot) != 0)
        throw EqvException(QStringLiteral("\"%1\" is not a script file").arg(AFileName));
    return TQVScript(doc, root);
}

// "a.PAS" and "a.pas.txt" both count as XML script files.
bool IsPlainScriptSource(const QString& AFileName) { return AFileName.endsWith(QLatin1String(".pas"), Qt::CaseSensitive); }

void SaveScriptFile(const TqvScriptProperty& AProperty, const QString& ASource, const QString& AFileName)
{
    const QStringList lines = sourceLines(ASource);
    if (IsPlainScriptSource(AFileName)) {
        QByteArray bytes;
        // The last line gets an end as well, which LoadScriptFile takes off again: "a\n" is
        // written as "a" and an empty line, each with CR LF, and loads back as "a\n".
        for (const QString& l : lines) bytes += l.toUtf8() + "\r\n";
        writeFile(AFileName, bytes);
        return;
    }
    TQVScript script = NewQVScript();
    script.SetMajorVersion(1);
    script.SetMinorVersion(0);
    script.SetLanguage(int(AProperty.ScriptLanguage()));
    script.SetScriptType(int(AProperty.ScriptType()));
    // Splitting an empty text gives one empty line, so without this test a script without
    // parameters would be saved with one nameless parameter.
    if (!AProperty.Parameters().isEmpty()) {
        TParameters params = script.Parameters();
        for (const QString& name : sourceLines(AProperty.Parameters())) params.Add().SetName(name);
    }
    // The parser's default options turn CR LF back into LF, so the loaded text has the editor's
    // plain line ends.
    script.SetSourceCode(lines.join(QLatin1String("\r\n")));
    script.SaveToFile(AFileName);
}

bool LoadScriptFile(TqvScriptProperty& AProperty, QString& ASource, const QString& AFileName)
{
    if (IsPlainScriptSource(AFileName)) {
        QFile f(AFileName);
        if (!f.open(QIODevice::ReadOnly)) return false;
        QStringList lines = sourceLines(QString::fromUtf8(f.readAll()));
        // The last line's end leaves an empty tail.
        if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
        ASource = lines.join(QLatin1Char('\n'));
        return true;
    }
    try {
        TQVScript script = LoadQVScript(AFileName);
        bool langOk = false, typeOk = false;
        const int language = script.Language(&langOk);
        const int type = script.ScriptType(&typeOk);
        // The casts below rely on this range test, which in turn relies on the enumerators between
        // the named bounds having no gaps.
        if (!langOk || !typeOk || language < qvlPascal || language > qvlExecute || type < sptEvent || type > sptMethod)
            return false;
        QStringList names;
        TParameters params = script.Parameters();
        for (int i = 0, n = params.Count(); i < n; ++i) names << params.Parameter(i).Name();
        // The last read from the document; the setters start only after it, so an error while
        // reading leaves the property and ASource unchanged.
        const QString source = script.SourceCode();
        AProperty.SetScriptLanguage(TScriptLanguage(language));
        AProperty.SetScriptType(TScriptType(type));
        AProperty.SetParameters(names.join(QLatin1Char('\n')));
        ASource = source;
        return true;
    } catch (const EqvException&) {
        return false;
    }
}
