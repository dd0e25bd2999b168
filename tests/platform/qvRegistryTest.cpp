/*
 * Exercises a registry kept in an ini file, through keys opened under a root and typed values read
 * and written beneath them. The file name is set statically, so instances made in one test share
 * one store, and data written through one is checked through another. Each test gets its own
 * temporary file. The cases cover value kinds, key creation and deletion, and a file written by
 * hand.
 */
#include "platform/qvRegistry.h"

#include "TempDataDir.h"

#include <gtest/gtest.h>

namespace {
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TqvRegistry::SetRegistryFileName(dir.filePath(QStringLiteral("registry.ini")));
    }
    // The name is static and would otherwise still point into this test's folder after that is
    // removed.
    void TearDown() override { TqvRegistry::SetRegistryFileName(QString()); }
    TempDataDir dir;
};
}

TEST_F(RegistryTest, ValuesKeepTheirKindAcrossInstances)
{
    {
        // The writer lives in an inner block and is gone before the reader below is made, so the
        // values must come from the shared store.
        TqvRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Quarvelle\\Options"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("a, b; c=d"));
        // A text that looks like an encoded number must come back as the same text with kind
        // rdString, not as the integer 1.
        reg.WriteString(QStringLiteral("Tricky"), QStringLiteral("dword:00000001"));
        reg.WriteString(QStringLiteral("Slash/Name"), QStringLiteral("x"));
        reg.WriteString(QString(), QStringLiteral("default value"));
        reg.WriteInteger(QStringLiteral("Count"), -5);
        reg.WriteBool(QStringLiteral("Flag"), true);
        // The explicit length is needed because the data starts with a zero byte, where a plain C
        // string would end.
        reg.WriteBinaryData(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));
    }
    TqvRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\software\\QUARVELLE\\options"), false)); // without case
    // The path keeps the spelling it was created with, without the leading backslash, although it
    // was opened in other case.
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Quarvelle\\Options"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("name")), QStringLiteral("a, b; c=d"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Tricky")), QStringLiteral("dword:00000001"));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Tricky")), rdString);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Slash/Name")), QStringLiteral("x"));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default value"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Count")), -5);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Count")), rdInteger);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Flag")));
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Blob")), rdBinary);
    // A value of another kind is not converted to text: Count holds an integer, so ReadString
    // gives the default.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Count"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Missing"), 7), 7);
    QStringList names = reg.GetValueNames();
    // Sorting keeps the check independent of the order in which names are returned; the unnamed
    // value sorts first.
    names.sort();
    EXPECT_EQ(names, (QStringList{QString(), "Blob", "Count", "Flag", "Name", "Slash/Name", "Tricky"}));
}

TEST_F(RegistryTest, KeysExistEmptyAndRootsAreSeparate)
{
    {
        TqvRegistry reg(HKEY_LOCAL_MACHINE);
        // Creating the child creates its parents too, so Empty exists below with one subkey and no
        // values.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Empty\\Child"), true));
    }
    TqvRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Empty\\Child")));
    EXPECT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Empty"), false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Child")});
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    EXPECT_TRUE(reg.OpenKey(QStringLiteral("Child"), false)); // relative to the open key

    TqvRegistry user(HKEY_CURRENT_USER);
    EXPECT_FALSE(user.KeyExists(QStringLiteral("\\Software\\Empty")));
    EXPECT_FALSE(user.OpenKey(QStringLiteral("\\Software\\Empty"), false));

    // Deleting a key takes its subkeys along but leaves the parent, and a second delete of the
    // same key gives false.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\Software\\Empty")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Software\\Empty\\Child")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\Software\\Empty")));
}

TEST_F(RegistryTest, DeletingTheLastValueKeepsTheKey)
{
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
    reg.WriteInteger(QStringLiteral("V"), 1);
    // Deleting ignores case too: "v" removes V, so the repeated delete finds nothing.
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("v")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("V")));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("V")));
    reg.Flush();
    TqvRegistry other;
    EXPECT_TRUE(other.KeyExists(QStringLiteral("\\K")));
}

TEST_F(RegistryTest, HandWrittenFileReadsAsTexts)
{
    // Written before the registry object is made, and without any kind marks, so 42 has kind
    // rdString yet still reads as an integer and as true.
    dir.writeFile(QStringLiteral("registry.ini"),
                  "[HKEY_CURRENT_USER]\n"
                  "Software\\Test\\Number=42\n"
                  "Software\\Test\\Words=yes\n"
                  "Software\\Test\\List=a,b\n");
    TqvRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Test"), false));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Number")), rdString);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Number")), 42); // a number text reads as an integer
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Number")));
    // A text that is no number gives the caller's default.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Words"), -1), -1);
    // The unquoted comma must not turn the value into a list.
    EXPECT_EQ(reg.ReadString(QStringLiteral("List")), QStringLiteral("a,b"));
}
