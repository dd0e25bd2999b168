// Script files: the XML form byte for byte, parameters one per line, the
// plain ".pas" form, and files the reader rejects without changing anything.
#include "TempDataDir.h"
#include "base/qvExceptions.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "model/qvScriptProperty.h"
#include "scripting/qvScriptFile.h"
#include "storage/qvRoot.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptFileTestFile {

namespace {

// Gives a test one script property on an item in a fresh data directory. Item and Prop are plain
// pointers that the fixture does not delete.
class ScriptFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root must exist first, as the item is created under Root().
        InitializeRoot(Data.path());
        Item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Scripted"));
        Prop = static_cast<TqvScriptProperty*>(
            Item->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Run"), QString()));
    }
    void TearDown() override { FinalizeRoot(); }

    // As a member, the directory exists before SetUp and outlives TearDown, so the root is
    // finalized while its files are still there.
    TempDataDir Data;
    TqvTreeObject* Item = nullptr;
    TqvScriptProperty* Prop = nullptr;
};

// The source written is the text passed in, not one held by the property, which supplies the
// language, kind and parameters. Markup characters are escaped, line feeds become CR LF, and
// without parameters there is no "Parameters" element at all.
TEST_F(ScriptFile, WritesTheDocumentByteForByte)
{
    Prop->SetScriptLanguage(qvlBasic);
    Prop->SetScriptType(sptMethod);
    const QString name = Data.filePath(QStringLiteral("plain.qvscript"));
    SaveScriptFile(*Prop, QStringLiteral("Result = \"<&>\"\nEnd"), name);
    EXPECT_EQ(Data.readFile(QStringLiteral("plain.qvscript")).toStdString(),
              std::string("<?xml version=\"1.0\"?>\r\n"
                         "<QVScript MajorVersion=\"1\" MinorVersion=\"0\" Language=\"1\" ScriptType=\"1\">"
                         "<SourceCode>Result = \"&lt;&amp;&gt;\"\r\nEnd</SourceCode></QVScript>\r\n"));

    Prop->SetParameters(QStringLiteral("a\nb"));
    // Saving under the same name replaces the earlier file, and "Parameters" comes before
    // "SourceCode".
    SaveScriptFile(*Prop, QStringLiteral("x"), name);
    EXPECT_EQ(Data.readFile(QStringLiteral("plain.qvscript")).toStdString(),
              std::string("<?xml version=\"1.0\"?>\r\n"
                         "<QVScript MajorVersion=\"1\" MinorVersion=\"0\" Language=\"1\" ScriptType=\"1\">"
                         "<Parameters><Parameter Name=\"a\"/><Parameter Name=\"b\"/></Parameters>"
                         "<SourceCode>x</SourceCode></QVScript>\r\n"));
}

// Parameters go one per line of the parameter text and come back the same,
// with the dialect, the kind and the source.
TEST_F(ScriptFile, RoundTripsParametersDialectAndKind)
{
    // Only a line break separates parameters: "a, b" is one parameter whose name contains the
    // comma, and an empty text gives no element.
    const struct
    {
        const char* Parameters;
        int Elements;
    } cases[] = {{"a\nb", 2}, {"a, b", 1}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Parameters);
        Prop->SetScriptLanguage(qvlBasic);
        Prop->SetScriptType(sptMethod);
        Prop->SetParameters(QString::fromUtf8(c.Parameters));
        const QString name = Data.filePath(QStringLiteral("round.qvscript"));
        SaveScriptFile(*Prop, QStringLiteral("Dim x\nx = 1"), name);
        TQVScript doc = LoadQVScript(name);
        // The count is taken from the file itself. A writer and reader that agreed on a wrong
        // split would still pass the round trip below.
        EXPECT_EQ(doc.Parameters().Count(), c.Elements);

        // The property is set to different values first, so the checks below can pass only if
        // loading restores them.
        Prop->SetScriptLanguage(qvlPascal);
        Prop->SetScriptType(sptEvent);
        Prop->SetParameters(QStringLiteral("other"));
        QString text;
        ASSERT_TRUE(LoadScriptFile(*Prop, text, name));
        EXPECT_EQ(Prop->ScriptLanguage(), qvlBasic);
        EXPECT_EQ(Prop->ScriptType(), sptMethod);
        EXPECT_EQ(Prop->Parameters(), QString::fromUtf8(c.Parameters));
        EXPECT_EQ(text, QStringLiteral("Dim x\nx = 1"));
    }
}

TEST_F(ScriptFile, OnlyALowerCasePasExtensionMeansPlainSource)
{
    // A parameter and the Basic dialect are set so that the plain form can be seen to leave both
    // out.
    Prop->SetParameters(QStringLiteral("a"));
    Prop->SetScriptLanguage(qvlBasic);
    SaveScriptFile(*Prop, QStringLiteral("begin\nend."), Data.filePath(QStringLiteral("x.pas")));
    // Line feeds become CR LF and the last line gains a line end that the text did not have.
    EXPECT_EQ(Data.readFile(QStringLiteral("x.pas")), QByteArray("begin\r\nend.\r\n"));
    // The first file has been checked by now, so the test also holds where "x.pas" and "x.PAS"
    // name the same file.
    SaveScriptFile(*Prop, QStringLiteral("begin\nend."), Data.filePath(QStringLiteral("x.PAS")));
    EXPECT_TRUE(Data.readFile(QStringLiteral("x.PAS")).startsWith("<?xml version=\"1.0\"?>\r\n<QVScript "));

    // Loading plain source changes only the text.
    Prop->SetScriptLanguage(qvlPascal);
    Data.writeFile(QStringLiteral("y.pas"), "a := 1;\r\nb := 2;\r\n");
    QString text = QStringLiteral("old");
    ASSERT_TRUE(LoadScriptFile(*Prop, text, Data.filePath(QStringLiteral("y.pas"))));
    // Reading reverses the writing: CR LF becomes a line feed and the final line end is dropped,
    // so the text ends without one.
    EXPECT_EQ(text, QStringLiteral("a := 1;\nb := 2;"));
    EXPECT_EQ(Prop->ScriptLanguage(), qvlPascal);
    EXPECT_EQ(Prop->Parameters(), QStringLiteral("a"));
}

// A missing element reads empty; the reserved "Value" is ignored.
TEST_F(ScriptFile, MissingElementsReadEmpty)
{
    // The file has no "SourceCode" and no version attributes, yet it loads. The old text must be
    // emptied, not kept.
    Data.writeFile(QStringLiteral("bare.qvscript"),
                   "<?xml version=\"1.0\"?><QVScript Language=\"1\" ScriptType=\"0\">"
                   "<Parameters><Parameter Name=\"w\" Value=\"5\"/></Parameters></QVScript>");
    QString text = QStringLiteral("old");
    ASSERT_TRUE(LoadScriptFile(*Prop, text, Data.filePath(QStringLiteral("bare.qvscript"))));
    EXPECT_EQ(text, QString());
    EXPECT_EQ(Prop->Parameters(), QStringLiteral("w"));
    EXPECT_EQ(Prop->ScriptLanguage(), qvlBasic);
}

TEST_F(ScriptFile, UnreadableFilesChangeNothing)
{
    // Apart from the missing files, a row breaks one requirement: well-formed XML, the root's
    // name, a known language, or a script type that is present, numeric and in range. Most of the
    // XML rows carry Language 1, which would show in the property if it were applied before the
    // rest was checked.
    const struct
    {
        const char* Name;
        const char* Content; // null: no file
    } cases[] = {
        {"missing.qvscript", nullptr},
        {"text.qvscript", "begin end."},
        {"broken.qvscript", "<QVScript Language=\"1\" ScriptType=\"0\"><SourceCode>x</QVScript>"},
        {"otherroot.qvscript", "<Script Language=\"1\" ScriptType=\"0\"/>"},
        {"language7.qvscript", "<QVScript Language=\"7\" ScriptType=\"0\"><SourceCode>x</SourceCode></QVScript>"},
        {"notype.qvscript", "<QVScript Language=\"1\"><SourceCode>x</SourceCode></QVScript>"},
        {"typetext.qvscript", "<QVScript Language=\"1\" ScriptType=\"event\"><SourceCode>x</SourceCode></QVScript>"},
        {"type2.qvscript", "<QVScript Language=\"1\" ScriptType=\"2\"><SourceCode>x</SourceCode></QVScript>"},
        {"missing.pas", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Setting the values again for each row keeps a change made by one file from hiding or
        // causing a failure in the next.
        Prop->SetScriptLanguage(qvlPascal);
        Prop->SetScriptType(sptEvent);
        Prop->SetParameters(QStringLiteral("keep"));
        if (c.Content) Data.writeFile(QString::fromUtf8(c.Name), c.Content);
        QString text = QStringLiteral("unchanged");
        EXPECT_FALSE(LoadScriptFile(*Prop, text, Data.filePath(QString::fromUtf8(c.Name))));
        EXPECT_EQ(text, QStringLiteral("unchanged"));
        EXPECT_EQ(Prop->ScriptLanguage(), qvlPascal);
        EXPECT_EQ(Prop->ScriptType(), sptEvent);
        EXPECT_EQ(Prop->Parameters(), QStringLiteral("keep"));
    }
}

// The binding: parameters inserted by position, "Parameters" made before an
// existing "SourceCode".
TEST_F(ScriptFile, TheBindingKeepsElementOrder)
{
    TQVScript s = NewQVScript();
    // The source is set first on purpose, so that "Parameters" has to be placed in front of an
    // element already there.
    s.SetSourceCode(QStringLiteral("src"));
    TParameters p = s.Parameters();
    p.Add().SetName(QStringLiteral("b"));
    p.Insert(0).SetName(QStringLiteral("a"));
    // A position equal to the count appends: with a and b present, 2 puts c at the end.
    p.Insert(2).SetName(QStringLiteral("c"));
    // With three parameters, 5 is past the end and throws; the saved file shows that nothing was
    // added.
    EXPECT_THROW(p.Insert(5), EqvException);
    const QString name = Data.filePath(QStringLiteral("order.qvscript"));
    s.SaveToFile(name);
    // Parameters added through p appear in the saved document, so p works on s itself. The root
    // has no attributes because this test sets none.
    EXPECT_EQ(Data.readFile(QStringLiteral("order.qvscript")).toStdString(),
              std::string("<?xml version=\"1.0\"?>\r\n<QVScript><Parameters><Parameter Name=\"a\"/>"
                         "<Parameter Name=\"b\"/><Parameter Name=\"c\"/></Parameters>"
                         "<SourceCode>src</SourceCode></QVScript>\r\n"));
}

} // namespace

} // namespace qvScriptFileTestFile
