#include <gtest/gtest.h>

#include "model/qvGUIDText.h"
#include "model/qvObjects.h"

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Every text comes back exactly, whether it has the packed form or not.
TEST(GUIDText, GivesBackTheTextItWasGiven)
{
    const QString texts[] = {
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"), // packed
        QStringLiteral("{00000000-0000-0000-0000-000000000000}"), // packed, all zero
        QStringLiteral("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"), // packed, all ones
        QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"), // lower case
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1f0}"), // one lower digit
        QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"),   // no braces
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 "), // wrong closer
        QStringLiteral("{0F1E2D3C+4B5A-6978-8796-A5B4C3D2E1F0}"), // wrong dash
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1G0}"), // not a digit
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}}"), // one past the form
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"),  // cut before the closer
        QStringLiteral("{0F1E2D3C-4B5A-69"),                      // cut within a group
        QStringLiteral("{0F1E2D3C-4B5A-"),                        // cut after a dash
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796_A5B4C3D2E1F0}"), // wrong last dash
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F}"),  // one digit short
        QStringLiteral("{"),
        QStringLiteral("{ABC}"),
        QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1\u00E9}"), // 38 bytes in UTF-8
        QStringLiteral(" "),
        QString(QLatin1String("")),
    };
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        const TqvGUIDText g(t);
        EXPECT_EQ(g.Text(), t);
        EXPECT_EQ(g.Text().isNull(), t.isNull());
        const TqvGUIDText copy = g;
        EXPECT_EQ(copy.Text(), t);
        TqvGUIDText assigned;
        assigned = g;
        assigned = assigned;
        EXPECT_EQ(assigned.Text(), t);
        EXPECT_TRUE(g == t);
        EXPECT_EQ(g.isEmpty(), t.isEmpty());
        EXPECT_EQ(g.ToUpper().Text(), t.toUpper());
        // Read from the UTF-8 bytes of a document, packed or not alike.
        const TqvGUIDText read = TqvGUIDText::FromUtf8(t.toUtf8().constData());
        EXPECT_EQ(read.Text(), t);
        EXPECT_TRUE(read == g);
    }
    EXPECT_TRUE(TqvGUIDText().Text().isNull());
}

// Read from bytes, each position of the form with every digit and with
// characters next to the digit ranges gives the same key as the text does.
TEST(GUIDText, BytesReadAsTheTextAtEveryPosition)
{
    const QByteArray form = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    const char others[] = {'0', '9', 'A', 'F', '/', ':', '@', 'G', 'a', 'f', '`', '-', '{', '\x7F', '\x80', '\xFF'};
    for (int at = 0; at < form.size(); ++at) {
        for (char c : others) {
            QByteArray bytes = form;
            bytes[at] = c;
            SCOPED_TRACE(testing::Message() << "position " << at << " byte " << int(static_cast<unsigned char>(c)));
            // The text the program reads for those bytes (a stray byte
            // becomes a replacement character).
            const QString text = QString::fromUtf8(bytes);
            const TqvGUIDText read = TqvGUIDText::FromUtf8(bytes.constData());
            EXPECT_EQ(read.Text(), text);
            EXPECT_TRUE(read == TqvGUIDText(text));
            EXPECT_EQ(qHash(read, 5), qHash(TqvGUIDText(text), 5));
            EXPECT_EQ(read.ToUpper().Text(), text.toUpper());
        }
    }
}

// Equal exactly when the texts are, as QString compares them, and equal keys
// hash alike.
TEST(GUIDText, ComparesAndHashesAsItsText)
{
    const QString upper = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    const QString lower = upper.toLower();
    EXPECT_TRUE(TqvGUIDText(upper) == TqvGUIDText(upper));
    EXPECT_FALSE(TqvGUIDText(upper) == TqvGUIDText(lower));
    EXPECT_TRUE(TqvGUIDText(lower).ToUpper() == TqvGUIDText(upper));
    EXPECT_EQ(qHash(TqvGUIDText(lower).ToUpper(), 7), qHash(TqvGUIDText(upper), 7));
    EXPECT_FALSE(TqvGUIDText(upper) == QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1}"));
    // A null and an empty text are equal, as QStrings are.
    EXPECT_TRUE(TqvGUIDText() == QString(QLatin1String("")));
    EXPECT_EQ(qHash(TqvGUIDText(), 3), qHash(TqvGUIDText(QString(QLatin1String(""))), 3));
    EXPECT_FALSE(TqvGUIDText() == upper);

    QHash<TqvGUIDText, int> index;
    index.insert(TqvGUIDText(upper), 1);
    index.insert(TqvGUIDText(QStringLiteral("{ABC}")), 2);
    EXPECT_EQ(index.value(TqvGUIDText(lower).ToUpper()), 1);
    EXPECT_EQ(index.value(TqvGUIDText(QStringLiteral("{abc}")).ToUpper()), 2);
    EXPECT_EQ(index.value(TqvGUIDText(lower), 0), 0);
}

// Objects keep their GUID texts exactly, and a list finds them in any case.
TEST(GUIDText, ObjectsAndListIndexKeepTheText)
{
    const QString lower = QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}");
    const QString upper = lower.toUpper();
    TqvObjectList list;
    auto* a = new TqvObject();
    a->SetGUID(lower);
    auto* b = new TqvObject();
    b->SetGUID(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    list.Add(a);
    list.Add(b);
    EXPECT_EQ(a->GetGUID(), lower);
    EXPECT_EQ(list.ByGUID(upper), a);
    EXPECT_EQ(list.ByGUID(lower), a);
    EXPECT_EQ(list.ByGUID(QStringLiteral("{11111111-2222-3333-4444-555555555555}").toLower()), b);
    a->SetGUID(upper); // the same key: still indexed
    EXPECT_EQ(a->GetGUID(), upper);
    EXPECT_EQ(list.ByGUID(lower), a);
    a->SetGUID(QString());
    EXPECT_EQ(list.ByGUID(upper), nullptr);
    EXPECT_TRUE(a->GetGUID().isNull());
}

// A list's index answers alike while small and once it holds many items:
// the first item of a GUID owns it, a duplicate is not indexed, only the
// owner removes the entry.
TEST(GUIDText, ListIndexAnswersAlikeSmallAndLarge)
{
    auto guid = [](int i) { return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(i, 8, 10, QLatin1Char('0')); };
    for (int count : {3, 16, 17, 40}) {
        SCOPED_TRACE(count);
        TqvObjectList list;
        QList<TqvObject*> items;
        for (int i = 0; i < count; ++i) {
            auto* o = new TqvObject();
            o->SetGUID(i % 2 ? guid(i).toLower() : guid(i));
            list.Add(o);
            items.append(o);
        }
        auto* twin = new TqvObject();
        twin->SetGUID(guid(0).toLower());
        list.Add(twin);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(list.ByGUID(guid(i).toLower()), items[i]);
        EXPECT_EQ(list.ByGUID(guid(count)), nullptr);
        list.Remove(twin); // not the owner: the first stays findable
        delete twin;
        EXPECT_EQ(list.ByGUID(guid(0)), items[0]);
        items[1]->SetGUID(guid(count + 1));
        EXPECT_EQ(list.ByGUID(guid(1)), nullptr);
        EXPECT_EQ(list.ByGUID(guid(count + 1)), items[1]);
        list.Remove(items[2]);
        EXPECT_EQ(list.ByGUID(guid(2)), nullptr);
        delete items[2];
        list.Clear();
        EXPECT_EQ(list.ByGUID(guid(0)), nullptr);
    }
}

// The index is made by a list's first lookup. Whichever step of a list's
// life that lookup comes after, every later answer is the same: items added,
// given a new GUID, removed, inserted quietly and cleared before the index
// existed are found (or not) as if it had been kept from the start.
TEST(GUIDText, ListIndexMadeLateAnswersAsOneKeptThroughout)
{
    auto guid = [](int i) { return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(i, 8, 10, QLatin1Char('0')); };
    const int steps = 6;
    for (int firstLookup = 0; firstLookup <= steps; ++firstLookup) {
        SCOPED_TRACE(firstLookup);
        TqvObjectList list;
        std::vector<std::unique_ptr<TqvObject>> gone;
        QList<TqvObject*> items;
        for (int i = 0; i < 20; ++i) {
            auto* o = new TqvObject();
            o->SetGUID(guid(i));
            items.append(o);
        }
        // Each step, then what every GUID finds after it (nil: none).
        const std::function<void()> step[steps] = {
            [&] { for (int i = 0; i < 18; ++i) list.Add(items[i]); },
            [&] { items[3]->SetGUID(guid(40)); },
            [&] { list.Remove(items[5]); gone.emplace_back(items[5]); },
            [&] { list.QuietInsert(items[18], 0); },
            [&] { items[7]->SetGUID(QString()); },
            [&] { list.QuietAdd(items[19]); items[19]->SetGUID(guid(41)); },
        };
        auto expect = [&](int AStepsDone) {
            for (int i = 0; i < 20; ++i) {
                TqvObject* want = nullptr;
                const bool added = (i < 18 && AStepsDone >= 1) || (i == 18 && AStepsDone >= 4) ||
                                   (i == 19 && AStepsDone >= 6);
                if (added && !(i == 3 && AStepsDone >= 2) && !(i == 5 && AStepsDone >= 3) &&
                    !(i == 7 && AStepsDone >= 5) && i != 19)
                    want = items[i];
                EXPECT_EQ(list.ByGUID(guid(i).toLower()), want) << "item " << i << " after " << AStepsDone;
            }
            EXPECT_EQ(list.ByGUID(guid(40)), AStepsDone >= 2 ? items[3] : nullptr);
            EXPECT_EQ(list.ByGUID(guid(41)), AStepsDone >= 6 ? items[19] : nullptr);
        };
        for (int k = 0; k < steps; ++k) {
            if (k >= firstLookup)
                expect(k);
            step[k]();
        }
        expect(steps);
        list.Clear();
        EXPECT_EQ(list.ByGUID(guid(0)), nullptr);
        // Filled again after a clear, the list is searched afresh.
        auto* again = new TqvObject();
        again->SetGUID(guid(0));
        list.Add(again);
        EXPECT_EQ(list.ByGUID(guid(0)), again);
    }
}

} // namespace
