// Comma texts as string lists write and read them.
#include "base/qvCommaText.h"

#include <gtest/gtest.h>

TEST(CommaTextTest, ReadsItemsAsStringListsDo)
{
    struct Case
    {
        const char* Text;
        QStringList Items;
    };
    const Case cases[] = {
        {"", {}},
        {"a,b", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"  a ,  b  ", {"a", "b"}},
        {"\"x y\",z", {"x y", "z"}},
        {"\"q\"\"x\"", {"q\"x"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {"\"\",b", {"", "b"}},
        {"a\r\nb", {"a", "b"}},
    };
    // Blanks and line breaks separate items as commas do, and a doubled quote inside quotes stands
    // for one. "a," has two items, the second empty, while an empty text has none.
    for (const Case& c : cases)
        EXPECT_EQ(FromCommaText(QString::fromUtf8(c.Text)), c.Items) << c.Text;
}

TEST(CommaTextTest, WrittenItemsReadBackUnchanged)
{
    // Items with blanks, commas or quotes, and empty ones, come back unchanged only if writing
    // quotes them.
    const QStringList lists[] = {{"a"}, {"a", ""}, {"my plans*.tif", "*.pdf"}, {"say \"hi\"", "x,y"}, {"", ""}};
    for (const QStringList& l : lists)
        EXPECT_EQ(FromCommaText(ToCommaText(l)), l) << ToCommaText(l).toStdString();
}
