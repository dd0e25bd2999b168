// The update service's reply: lookups by name ignore case and take the first
// line, the exact loops keep case and order, and versions compare on four
// parts.
#include "online/qvUpdateReply.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateReply, LookupsByNameAndExactly)
{
    // The names repeat in different case on purpose: a lookup by name stops at the first "URL"
    // line, while an exact one passes over "messageall".
    const TqvUpdateReply reply(QStringLiteral("Version=9.1.0.60\r\n"
                                              "URL=http://h/a=b.run\r\n"
                                              "url=http://h/second.run\r\n"
                                              "MessageAll=one\r\n"
                                              "messageall=not exactly\r\n"
                                              "MessageAll=\r\n"
                                              "MessageAll=two\r\n"
                                              "a line without a name\r\n"));
    EXPECT_EQ(reply.FirstLineVersion(), QStringLiteral("9.1.0.60"));
    EXPECT_EQ(reply.Version(), QStringLiteral("9.1.0.60"));
    // The name ends at the first "="; the value keeps later ones.
    EXPECT_EQ(reply.Value(QStringLiteral("Url")), QStringLiteral("http://h/a=b.run"));
    // A line with nothing after the "=" still counts and gives an empty entry, in its place
    // between the others.
    EXPECT_EQ(reply.ValuesExactly(QStringLiteral("MessageAll")),
              (QStringList{QStringLiteral("one"), QString(), QStringLiteral("two")}));
    EXPECT_TRUE(reply.Value(QStringLiteral("FailureMessage")).isEmpty());
    EXPECT_TRUE(TqvUpdateReply(QString()).IsEmpty());
}

TEST(UpdateReply, NewerVersionsAndChangeNotes)
{
    // Every case is compared with 9.1.0.55. An equal version is not newer, and a missing, empty or
    // unreadable one is not either. In the last case 10 beats 9 as a number, although "10" sorts
    // before "9" as text.
    const struct
    {
        const char* Reply;
        bool Newer;
        QStringList Changes;
    } cases[] = {
        {"Version=9.1.0.60\nCHANGE9.1.0.60=new\nchange9.1.0.61=lower case\nCHANGE9.1.0.55=same\nCHANGE9.1.0.50=old",
         true, {QStringLiteral("new"), QStringLiteral("lower case")}},
        {"Version=9.1.0.55\nCHANGEbad=skipped\nChange9.2=short version", false, {QStringLiteral("short version")}},
        {"URL=http://h/x.run\nCHANGE9.1.0.60=n", false, {QStringLiteral("n")}},
        {"Version=\n", false, {}},
        {"Version=nine", false, {}},
        {"version=10.0.0.0", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        const TqvUpdateReply reply(QString::fromLatin1(c.Reply));
        EXPECT_EQ(reply.VersionIsNewer(QStringLiteral("9.1.0.55")), c.Newer);
        EXPECT_EQ(reply.NewerChanges(QStringLiteral("9.1.0.55")), c.Changes);
    }
}

} // namespace
