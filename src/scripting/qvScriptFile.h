#pragma once
// Script files: a script property's script kept outside the tree. A ".pas"
// file (exactly that extension) holds plain source; any other name holds an
// XML script file with the source, the dialect, the kind and the parameter
// names:
//   <?xml version="1.0"?>
//   <QVScript MajorVersion="1" MinorVersion="0" Language="0" ScriptType="0">
//   <Parameters><Parameter Name="a"/></Parameters><SourceCode>...</SourceCode></QVScript>
// The classes below bind the elements of such a document; they share the
// document, so copies refer to the same nodes.
#include <QString>

#include <memory>
#include <pugixml.hpp>

class TqvScriptProperty;

class TParameter
{
public:
    explicit TParameter(pugi::xml_node ANode = {}) : FNode(ANode) {}
    QString Name() const;
    void SetName(const QString& AValue);
    // Reserved: not written by the editor, ignored when read.
    QString Value() const;
    void SetValue(const QString& AValue);

private:
    pugi::xml_node FNode;
};

// The "Parameter" elements of "Parameters".
class TParameters
{
public:
    explicit TParameters(pugi::xml_node ANode = {}) : FNode(ANode) {}
    int Count() const;
    TParameter Parameter(int AIndex) const;
    TParameter Add();
    TParameter Insert(int AIndex);

private:
    pugi::xml_node FNode;
};

class TQVScript
{
public:
    TQVScript(std::shared_ptr<pugi::xml_document> ADocument, pugi::xml_node ARoot)
        : FDocument(std::move(ADocument)), FNode(ARoot) {}

    // The integer attributes; a missing or non-integer attribute reads 0
    // with AOk false.
    int MajorVersion(bool* AOk = nullptr) const { return IntAttribute("MajorVersion", AOk); }
    int MinorVersion(bool* AOk = nullptr) const { return IntAttribute("MinorVersion", AOk); }
    int Language(bool* AOk = nullptr) const { return IntAttribute("Language", AOk); }
    int ScriptType(bool* AOk = nullptr) const { return IntAttribute("ScriptType", AOk); }
    void SetMajorVersion(int AValue) { SetIntAttribute("MajorVersion", AValue); }
    void SetMinorVersion(int AValue) { SetIntAttribute("MinorVersion", AValue); }
    void SetLanguage(int AValue) { SetIntAttribute("Language", AValue); }
    void SetScriptType(int AValue) { SetIntAttribute("ScriptType", AValue); }

    // Child elements asked for are made, empty, when missing ("Parameters"
    // before "SourceCode").
    TParameters Parameters();
    QString SourceCode();
    void SetSourceCode(const QString& AValue);

    // Writes the document: the declaration and the root each on a line
    // ended by CR LF, no indentation, UTF-8. Raises EqvException when the
    // file cannot be written.
    void SaveToFile(const QString& AFileName) const;

private:
    int IntAttribute(const char* AName, bool* AOk) const;
    void SetIntAttribute(const char* AName, int AValue);
    pugi::xml_node Child(const char* AName);

    std::shared_ptr<pugi::xml_document> FDocument;
    pugi::xml_node FNode;
};

// A new document with the declaration version "1.0" and the root "QVScript".
TQVScript NewQVScript();
// Loads a script file. Raises EqvException when it cannot be read or is not
// well-formed XML (or has no root "QVScript").
TQVScript LoadQVScript(const QString& AFileName);

// Whether a file name stands for plain source: its extension is exactly
// ".pas".
bool IsPlainScriptSource(const QString& AFileName);
// Saves the property's script with ASource (the editor's text) as its source:
// plain source lines ended by CR LF for ".pas", else a script file with the
// property's dialect, kind and one parameter per line of its parameter
// text. Raises EqvException when the file cannot be written.
void SaveScriptFile(const TqvScriptProperty& AProperty, const QString& ASource, const QString& AFileName);
// Loads a file into the property and ASource (the editor's text): ".pas"
// replaces only the text; a script file sets the property's dialect, kind
// and parameter names (one per line) and the text. A file that cannot be
// read, or whose "Language" or "ScriptType" names no dialect or kind,
// changes nothing and returns false. Property changes belong to the
// caller's change group.
bool LoadScriptFile(TqvScriptProperty& AProperty, QString& ASource, const QString& AFileName);
