/*
 * Resolves, writes and walks object paths over one small tree that the fixture builds anew for
 * each test. SetUp files the objects under short keys, and the tables name their start and result
 * by key, which Get and Expand turn into pointers and GUIDs. Results are mostly compared as
 * pointers, since several objects share a name. The installed root and the pointer tools are state
 * outside the fixture, so SetUp installs them and TearDown takes them away again. Tests that need
 * another start, such as lists not yet loaded, change the tree or the root themselves.
 */
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "qvTreeTestSupport.h"

#include <cmath>
#include <memory>

namespace {
// The plan view's current page, as the workspace reports it.
class PageTools : public IqvPointerTools
{
public:
    TqvObject* ActivePage() override { return Page; }
    // Borrowed from the tree; nil until SetUp has made the page.
    TqvObject* Page = nullptr;
};

// One small tree, with the root installed as the start of absolute paths:
//   \Job (type Job)\Takeoff\Walls\Stud, \Job\Takeoff\Door, \Job\Takeoff\Frames\Stud,
//   \Job\Sibling, \Job\Page 1, \Storages\Main\Templates\Walls\Stud,
//   \Types\Job Type (type Job)\Inner
class PathTree : public TreeFixture
{
protected:
    // The order in which children are added is the order the searches and walks below expect, for
    // example Walls before Frames, so a new object belongs at the end of its parent or the
    // expected lists change.
    void SetUp() override
    {
        TreeFixture::SetUp();
        SetRootObject(Root);
        SetPointerTools(&Tools);
        // Root does not come from Add, so it is filed by hand.
        Named[QStringLiteral("root")] = Root;
        Job = Add(Root, "Job", "job", QStringLiteral("Job"));
        Takeoff = Add(Job, "Takeoff", "takeoff");
        Walls = Add(Takeoff, "Walls", "walls");
        Add(Walls, "Stud", "stud");
        Door = Add(Takeoff, "Door", "door");
        // Door and Job both get a Qty, so a property path that stops at the wrong object finds the
        // wrong property instead of none.
        Door->Properties()->SetValue(QStringLiteral("Qty"), Value(int32_t(3)));
        Add(Add(Takeoff, "Frames", "frames"), "Stud", "frame stud");
        Add(Job, "Sibling", "sibling");
        Tools.Page = Add(Job, "Page 1", "page");
        Job->Properties()->SetValue(QStringLiteral("Qty"), Value(int32_t(7)));
        TqvTreeObject* main = Add(Add(Root, "Storages", "storages"), "Main", "main");
        // Named like the Walls under Takeoff on purpose: a path starting with "est" must reach
        // this one, not the other.
        Tab = Add(Add(main, "Templates", "templates"), "Walls", "tab");
        Add(Tab, "Stud", "tab stud");
        // Job Type has the type Job as the real job has, but lies under Types. The tests use it to
        // tell a job from a type of job.
        Add(Add(Add(Root, "Types", "types"), "Job Type", "job type", QStringLiteral("Job")), "Inner", "inner");
    }
    void TearDown() override
    {
        // Tools is a member of the fixture, so the installed pointer must be gone before the
        // fixture is.
        SetPointerTools(nullptr);
        SetRootObject(nullptr);
        TreeFixture::TearDown();
    }
    // The key is separate from the name because names repeat: the three objects named Stud are
    // "stud", "frame stud" and "tab stud". A key used twice would replace the earlier entry.
    TqvTreeObject* Add(TqvTreeObject* AParent, const char* AName, const char* AKey, const QString& AType = QString())
    {
        TqvTreeObject* o = TqvTreeObject::New<TqvItem>(AParent, false, AType, QString::fromLatin1(AName));
        Named[QString::fromLatin1(AKey)] = o;
        return o;
    }
    // An unknown key gives nil, which the tables have to guard against.
    TqvTreeObject* Get(const char* AKey) const { return Named.value(QString::fromLatin1(AKey)); }
    // "<door>" in a path stands for that object's GUID (braces included).
    QString Expand(const char* APath) const
    {
        QString p = QString::fromLatin1(APath);
        // The brackets are part of the text replaced, so the key "job" cannot match inside "job
        // type". A marker with no such key stays in the path as it is.
        for (auto it = Named.begin(); it != Named.end(); ++it)
            p.replace(QLatin1Char('<') + it.key() + QLatin1Char('>'), it.value()->GetGUID());
        return p;
    }

    PageTools Tools;
    QMap<QString, TqvTreeObject*> Named;
    TqvTreeObject* Job = nullptr;
    TqvTreeObject* Takeoff = nullptr;
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Door = nullptr;
    TqvTreeObject* Tab = nullptr;
};

struct FindCase
{
    const char* From;
    const char* Path;
    const char* Expected; // nullptr: nil
};

// From "door", "..\..\Sibling" goes up to Takeoff, then to Job, then down to Sibling. From
// "inner", "*Job" stops at the nearest ancestor of type Job, which is Job Type, so it is the type
// that counts and not the name. "est\Walls\Stud" goes through \Storages\Main\Templates\Walls.
const FindCase cFindCases[] = {
    {"stud", "\\Job\\Takeoff", "takeoff"},
    {"root", "\\JOB\\ takeoff \\", "takeoff"},       // case and blanks ignored, one trailing "\" dropped
    {"stud", "*Job\\Takeoff", "takeoff"},            // nearest ancestor of type Job
    {"job", "*Job\\Takeoff", nullptr},               // the object itself is not its own ancestor
    {"main", "*Job\\Takeoff", nullptr},              // outside any job
    {"inner", "*Job", "job type"},
    {"takeoff", "..\\Sibling", "sibling"},
    {"door", "..\\..\\Sibling", "sibling"},
    {"root", "..", nullptr},                         // nothing above the root
    {"stud", "\\..\\Job", nullptr},
    {"job", "!Find(Door)", "door"},                  // first descendant of that name
    {"job", "!find(Stud)", "stud"},                  // the earlier subtree wins
    {"takeoff", "Frames\\!Find(Stud)", "frame stud"},
    {"job", "!Find(Door", nullptr},                  // no closing parenthesis
    {"job", "!Find()", nullptr},
    {"job", "!Find", nullptr},
    {"job", "!Nothing(Door)", nullptr},
    {"stud", "!CurrentPage", "page"},
    {"stud", "<door>", "door"},                    // through the GUID index, wherever it starts
    {"main", "\\Job\\<door>", "door"},
    {"stud", "<root>\\Job\\Sibling", "sibling"},     // the root's GUID as first segment
    {"stud", "est\\Walls\\Stud", "tab stud"},        // the template tab
    {"stud", "EST\\walls", "tab"},
    {"stud", "est\\Frames\\Stud", "frame stud"},     // no such tab: \Job\Takeoff\Frames
    {"stud", "est\\Nowhere\\Stud", nullptr},
    {"stud", "est", nullptr},
    {"stud", "est\\", nullptr},
    {"root", "\\Job\\Missing\\Stud", nullptr},       // a missing segment
    {"root", "\\Job\\\\Takeoff", nullptr},           // an empty inner segment names no child
    {"walls", "\\", "walls"},                        // "\" alone: the object itself
    {"walls", "", nullptr},
    {"walls", "Stud", "stud"},
};

TEST_F(PathTree, FindObjectTable)
{
    for (const FindCase& c : cFindCases) {
        // All cases fail on the same line, so the trace tells which one it was.
        SCOPED_TRACE(std::string(c.From) + " : " + c.Path);
        TqvTreeObject* from = Get(c.From);
        ASSERT_NE(from, nullptr);
        TqvTreeObject* expected = c.Expected ? Get(c.Expected) : nullptr;
        // Without this a mistyped key would turn into nil and pass for a case that expects
        // nothing.
        ASSERT_TRUE(!c.Expected || expected);
        EXPECT_EQ(from->FindObject(Expand(c.Path)), expected);
    }
}

TEST_F(PathTree, PathTexts)
{
    TqvTreeObject* stud = Get("stud");
    EXPECT_EQ(Takeoff->FullPath(), QStringLiteral("\\Job\\Takeoff"));
    EXPECT_EQ(Root->FullPath(), QString());
    // Unlike the path by name, the path by GUID names the root as well and starts without a
    // separator.
    EXPECT_EQ(Takeoff->FullGUIDPath(),
              Root->GetGUID() + QLatin1Char('\\') + Job->GetGUID() + QLatin1Char('\\') + Takeoff->GetGUID());
    // Full paths resolve back to their objects.
    EXPECT_EQ(Door->FindObject(stud->FullPath()), stud);
    // Works because a root GUID is accepted as first segment, even when the search starts at Door.
    EXPECT_EQ(Door->FindObject(stud->FullGUIDPath()), stud);

    struct RelCase
    {
        const char* From;
        const char* To;
        const char* Path;
    };
    // A path goes up to the nearest common ancestor and then down. From "stud" to "tab stud" that
    // is four steps up, over Walls, Takeoff and Job to the root, then down from Storages. A target
    // that is itself an ancestor leaves only the steps up, with the last separator kept.
    const RelCase cases[] = {
        {"stud", "stud", ""},
        {"stud", "takeoff", "..\\..\\"},
        {"stud", "job", "..\\..\\..\\"},
        {"takeoff", "stud", "Walls\\Stud"},
        {"takeoff", "sibling", "..\\Sibling"},
        {"stud", "tab stud", "..\\..\\..\\..\\Storages\\Main\\Templates\\Walls\\Stud"},
    };
    for (const RelCase& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " -> " + c.To);
        const QString rel = Get(c.From)->RelativePath(Get(c.To));
        EXPECT_EQ(rel, QString::fromLatin1(c.Path));
        // A relative path leads where it says.
        if (!rel.isEmpty()) {
            // The case from an object to itself is left out, because its path is empty and an
            // empty path finds nothing.
            EXPECT_EQ(Get(c.From)->FindObject(rel), Get(c.To));
        }
    }
    EXPECT_EQ(Takeoff->RelativeGUIDPath(stud), Walls->GetGUID() + QLatin1Char('\\') + stud->GetGUID());
    // Steps up are written as ".." in both kinds of path; only the way down uses GUIDs.
    EXPECT_EQ(stud->RelativeGUIDPath(Takeoff), QStringLiteral("..\\..\\"));

    // Has no parent that would delete it, so the test owns it.
    std::unique_ptr<TqvTreeObject> detached(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), "Loose"));
    // Two trees have no common ancestor. The answer is a text and not an empty string, since empty
    // already means the same object.
    EXPECT_EQ(stud->RelativePath(detached.get()), QStringLiteral("Path not found!"));
    EXPECT_EQ(detached->RelativeGUIDPath(stud), QStringLiteral("Path not found!"));
    // The cast picks the overload that takes an object, as RelativePath also takes a text.
    EXPECT_EQ(stud->RelativePath(static_cast<const TqvTreeObject*>(nullptr)), QStringLiteral("Path not found!"));
    // The top's own name opens the path. Under Root the name is blank, which is why those paths
    // begin with a separator.
    EXPECT_EQ(detached->FullPath(), QStringLiteral("Loose"));

    // The rest of a full path below the object.
    EXPECT_EQ(Job->RelativePath(QStringLiteral("\\Job\\Takeoff\\Door")), QStringLiteral("Takeoff\\Door"));
    EXPECT_EQ(Root->RelativePath(QStringLiteral("\\Job")), QStringLiteral("Job"));
    // "\Job" is the start of "\Jobs\Other" as text only; a match has to end at a separator.
    EXPECT_EQ(Job->RelativePath(QStringLiteral("\\Jobs\\Other")), QString());
    EXPECT_EQ(Job->RelativePath(QStringLiteral("\\job\\Takeoff")), QString()); // exact comparison
    EXPECT_EQ(Job->RelativeGUIDPath(Door->FullGUIDPath()), Takeoff->GetGUID() + QLatin1Char('\\') + Door->GetGUID());
}

// The last segment names the property, and what stands before it is an object path with the same
// forms as in FindObject.
TEST_F(PathTree, FindProperty)
{
    TqvProperty* qty = Door->Properties()->ByName(QStringLiteral("Qty"));
    TqvProperty* jobQty = Job->Properties()->ByName(QStringLiteral("Qty"));
    ASSERT_TRUE(qty && jobQty);
    EXPECT_EQ(Door->FindProperty(QStringLiteral("Qty")), qty);
    EXPECT_EQ(Door->FindProperty(QStringLiteral("\\Qty")), qty); // an empty object part: this object
    EXPECT_EQ(Door->FindProperty(QStringLiteral("qty")), qty);
    // Two steps up from Door is Job, so the Qty of Job is found and not Door's own.
    EXPECT_EQ(Door->FindProperty(QStringLiteral("..\\..\\Qty")), jobQty);
    EXPECT_EQ(Root->FindProperty(QStringLiteral("\\Job\\Takeoff\\Door\\Qty")), qty);
    EXPECT_EQ(Get("stud")->FindProperty(QStringLiteral("*Job\\Qty")), jobQty);
    EXPECT_EQ(Door->FindProperty(QString()), nullptr);
    EXPECT_EQ(Door->FindProperty(QStringLiteral("Missing")), nullptr);
    // Fails on the object part: Door has a Qty, but there is no Nowhere to look in.
    EXPECT_EQ(Door->FindProperty(QStringLiteral("Nowhere\\Qty")), nullptr);
}

TEST_F(PathTree, Ancestors)
{
    TqvTreeObject* stud = Get("stud");
    // An object counts as its own parent here, unlike in "*Job" paths.
    EXPECT_TRUE(stud->HasAsParent(stud));
    EXPECT_TRUE(stud->HasAsParent(Job));
    EXPECT_FALSE(Job->HasAsParent(stud));
    EXPECT_FALSE(stud->HasAsParent(nullptr));
    EXPECT_EQ(stud->ParentOfType(QStringLiteral("job"), false), Job);
    EXPECT_EQ(Job->ParentOfType(QStringLiteral("Job"), true), Job);
    // The flag says whether the object itself may be the answer. Job has no other job above it, so
    // without itself there is none.
    EXPECT_EQ(Job->ParentOfType(QStringLiteral("Job"), false), nullptr);
    EXPECT_EQ(stud->ParentOfClass(TqvItem::StaticClass(), true), stud);
    // The objects made by Add are plain TqvItem, so the search has to climb to Root to find a
    // TqvTestItem.
    EXPECT_EQ(stud->ParentOfClass(TqvTestItem::StaticClass(), false), Root);
    EXPECT_EQ(stud->ParentOfClass(nullptr, true), nullptr);
    EXPECT_TRUE(stud->HasParentOfType(QStringLiteral("Job")));
    EXPECT_FALSE(Get("main")->HasParentOfType(QStringLiteral("Job")));

    // Under a job, but not under the types; the types themselves are types.
    EXPECT_TRUE(stud->IsUnderAJob());
    EXPECT_TRUE(Job->IsUnderAJob());
    EXPECT_FALSE(Get("tab stud")->IsUnderAJob());
    // Inner does have an ancestor of type Job, but being under Types outweighs it.
    EXPECT_FALSE(Get("inner")->IsUnderAJob());
    EXPECT_TRUE(Get("inner")->IsAType());
    EXPECT_TRUE(Get("types")->IsAType());
    EXPECT_FALSE(Root->IsAType());
    EXPECT_FALSE(stud->IsAType());

    auto names = [](TqvSimpleTreeObjectList* AList) {
        // The caller owns the list that GetParents returns. Freeing it leaves the objects in the
        // tree untouched.
        std::unique_ptr<TqvSimpleTreeObjectList> owned(AList);
        QStringList l;
        for (TqvObject* o : *owned)
            l << (o->GetName().isEmpty() ? QStringLiteral("<root>") : o->GetName());
        return l.join(QLatin1Char(','));
    };
    EXPECT_EQ(names(Door->GetParents(Job, false)), QStringLiteral("Takeoff"));
    // Parents come topmost first and without Door itself; the flag adds the ancestor at which the
    // walk stops.
    EXPECT_EQ(names(Door->GetParents(Job, true)), QStringLiteral("Job,Takeoff"));
    EXPECT_EQ(names(Door->GetParents(nullptr, false)), QStringLiteral("<root>,Job,Takeoff"));
    // Main is no ancestor of Door, so the walk runs to the top and the flag has nothing to add.
    EXPECT_EQ(names(Door->GetParents(Get("main"), true)), QStringLiteral("<root>,Job,Takeoff"));
}

TEST_F(PathTree, Descendants)
{
    auto names = [](const TqvSimpleObjectList& AList) {
        QStringList l;
        for (TqvObject* o : AList)
            l << o->GetName();
        return l.join(QLatin1Char(','));
    };
    TqvSimpleTreeObjectList ofType;
    Root->GetAllChildrenOfType(QStringLiteral("Job"), &ofType, false);
    EXPECT_EQ(names(ofType), QStringLiteral("Job"));
    // Emptied so that the next check sees the results of the second call alone.
    ofType.Clear();
    Root->GetAllChildrenOfType(QStringLiteral("Job"), &ofType, true);
    EXPECT_EQ(names(ofType), QStringLiteral("Job,Job Type"));
    EXPECT_EQ(Root->FindChildOfType(QStringLiteral("job")), Job);
    // Takeoff lies inside a job, but the search looks downwards only.
    EXPECT_EQ(Takeoff->FindChildOfType(QStringLiteral("Job")), nullptr);

    TqvTreeObject* folder = TqvTreeObject::New<TqvFolder>(Takeoff, false, QString(), QStringLiteral("Extra"));
    std::unique_ptr<TqvSimpleTreeObjectList> folders(Root->GetAllChildrenOfClass(TqvFolder::StaticClass()));
    EXPECT_EQ(names(*folders), QStringLiteral("Extra"));
    // The folder Extra is below Job too, yet it is not reported as a TqvItem.
    std::unique_ptr<TqvSimpleTreeObjectList> items(Job->GetAllChildrenOfClass(TqvItem::StaticClass()));
    EXPECT_EQ(names(*items), QStringLiteral("Takeoff,Walls,Stud,Door,Frames,Stud,Sibling,Page 1"));
    // The walk at the end of this test expects the tree as SetUp built it, without Extra.
    delete folder;

    // Properties named Qty: self first, each object before its descendants.
    Get("stud")->Properties()->SetValue(QStringLiteral("Qty"), Value(int32_t(1)));
    Takeoff->Properties()->SetValue(QStringLiteral("Qty"), Value(int32_t(2)));
    // Gives the names of the owners, because the properties found all have the same name.
    auto owners = [&](bool AIncludeSelf, bool ADirect) {
        TqvSimplePropertyList l;
        Job->GetAllPropertiesWithName(QStringLiteral("Qty"), &l, AIncludeSelf, ADirect);
        QStringList r;
        for (TqvObject* p : l)
            r << static_cast<TqvProperty*>(p)->Owner()->GetName();
        return r.join(QLatin1Char(','));
    };
    EXPECT_EQ(owners(true, false), QStringLiteral("Job,Takeoff,Stud,Door"));
    EXPECT_EQ(owners(false, false), QStringLiteral("Takeoff,Stud,Door"));
    // With ADirect the search stops at the children of Job, so Stud and Door, which lie deeper,
    // drop out.
    EXPECT_EQ(owners(false, true), QStringLiteral("Takeoff"));
    EXPECT_EQ(owners(true, true), QStringLiteral("Job,Takeoff"));

    // Depth-first successor over the whole tree.
    QStringList order;
    // Starting from Root, the walk leaves Root itself out and ends when the last object has no
    // successor.
    for (TqvTreeObject* o = Root->NextTreeItem(true); o; o = o->NextTreeItem(true))
        order << o->GetName();
    EXPECT_EQ(order.join(QLatin1Char(',')),
              QStringLiteral("Job,Takeoff,Walls,Stud,Door,Frames,Stud,Sibling,Page 1,Storages,Main,Templates,Walls,"
                             "Stud,Types,Job Type,Inner"));
    // With false the children are skipped: Walls has a Stud, but its next sibling Door follows.
    EXPECT_EQ(Walls->NextTreeItem(false), Door);
    // Inner is the last child at every level up to the root, so climbing finds no sibling either.
    EXPECT_EQ(Get("inner")->NextTreeItem(true), nullptr);
}

TEST_F(PathTree, DrawObjectsOnPage)
{
    TqvTreeObject* page = Get("page");
    TqvTreeObject* other = Get("sibling");
    // Door and Stud are drawn on the page, Frames on another one.
    SetDrawObjectPageQuery([&](const TqvTreeObject* o) -> TqvTreeObject* {
        if (o == Door || o == Get("stud"))
            return page;
        // Frames has a page, though the wrong one, so merely being drawn somewhere must not be
        // enough.
        return o == Get("frames") ? other : nullptr;
    });
    TqvSimpleTreeObjectList l;
    Job->GetAllDrawObjectChildrenOnPage(page, &l);
    // The query refers to locals of this test, so it is removed before the first ASSERT could
    // leave the function.
    SetDrawObjectPageQuery(nullptr);
    ASSERT_EQ(l.Count(), 2);
    // Stud comes first because Walls is walked before Door, although Stud lies deeper.
    EXPECT_EQ(l[0], Get("stud"));
    EXPECT_EQ(l[1], Door);
    l.Clear();
    Job->GetAllDrawObjectChildrenOnPage(page, &l); // no page objects unit: none
    EXPECT_EQ(l.Count(), 0);
}

TEST_F(PathTree, ChildrenOrderedByOrderIndex)
{
    TqvTreeObject* list = Add(Root, "Ordered", "ordered");
    struct Child
    {
        const char* Name;
        double Index;
    };
    const Child children[] = {{"a", 3}, {"b", 1}, {"c", NAN}, {"d", 2}, {"e", 1}, {"f", -4}};
    for (const Child& c : children) {
        TqvTreeObject* o = Add(list, c.Name, c.Name);
        // A number property never holds NaN; only a raw field can.
        if (std::isnan(c.Index))
            o->ForceOrderIndex(c.Index);
        else
            o->SetOrderIndex(c.Index);
    }
    // A list as a load may leave it: in name order, not in order-index order.
    for (int i = 0; i < 6; ++i) {
        TqvTreeObject* o = Get(children[i].Name);
        // Goes through the positions from the front, so a child moved to i stays there while the
        // later ones are placed.
        list->Items()->Move(list->Items()->IndexOf(o), i);
    }
    ASSERT_EQ(list->Items()->GetItem(1)->GetName(), QStringLiteral("b"));
    std::unique_ptr<TqvSimpleTreeObjectList> ordered(list->GetChildrenOrdered());
    QStringList names;
    // The order to expect is f (-4), b and e (both 1), d (2), a (3) and c (no number).
    for (TqvObject* o : *ordered)
        names << o->GetName();
    // Equal indexes keep list order; an index that is no number goes last.
    EXPECT_EQ(names.join(QString()), QStringLiteral("fbedac"));
}

TEST_F(PathTree, ForceFoldersMakesTypedFolders)
{
    // The separator at the end must not ask for a third, nameless folder.
    TqvTreeObject* docking = Root->ForceFolders(QStringLiteral("Settings\\Docking\\"));
    ASSERT_NE(docking, nullptr);
    EXPECT_EQ(docking->FullPath(), QStringLiteral("\\Settings\\Docking"));
    for (TqvTreeObject* f : {docking, docking->Parent()}) {
        EXPECT_TRUE(f->InheritsFrom(TqvFolder::StaticClass()));
        EXPECT_TRUE(f->IsType(QStringLiteral("Folder")));
    }
    // Existing objects are taken as they are; empty segments are skipped.
    EXPECT_EQ(Root->ForceFolders(QStringLiteral("settings\\\\Docking")), docking);
    // Job and Takeoff are no folders, but they are passed through and not replaced.
    EXPECT_EQ(Root->ForceFolders(QStringLiteral("Job\\Takeoff")), Takeoff);
    EXPECT_EQ(Root->ForceFolders(QString()), Root);
    // Only the missing last segment is made, as a folder inside the existing Takeoff.
    TqvTreeObject* deeper = Job->ForceFolders(QStringLiteral("Takeoff\\New Group"));
    EXPECT_EQ(deeper->Parent(), Takeoff);
    EXPECT_TRUE(deeper->InheritsFrom(TqvFolder::StaticClass()));
    // ".." goes up, and never makes a folder above the top.
    EXPECT_EQ(Takeoff->ForceFolders(QStringLiteral("..\\Sibling")), Get("sibling"));
    EXPECT_EQ(Root->ForceFolders(QStringLiteral("..\\X")), nullptr);
    // The failed call must leave nothing behind in the root either.
    EXPECT_EQ(Root->Items()->ByName(QStringLiteral("X")), nullptr);
}

// A children list that is not loaded is loaded on a miss, through the
// storage unit's hook.
TEST_F(PathTree, LoadsChildrenListOnAMiss)
{
    TqvTreeObject* lazy = Add(Root, "Lazy", "lazy");
    // From here on the list counts as not loaded, so a name missing in it calls the hook.
    lazy->SetChildListLoaded(false);
    int loads = 0;
    TreeHooks().LoadChildrenList = [&](TqvTreeObject* o) {
        ++loads;
        // Marks the list as loaded; otherwise the next miss would load it again and make a second
        // Late.
        o->SetChildListLoaded(true);
        TqvTreeObject::New<TqvItem>(o, false, QString(), QStringLiteral("Late"));
    };
    TqvTreeObject* late = Root->FindObject(QStringLiteral("\\Lazy\\Late"));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->Parent(), lazy);
    // A miss in a list that is loaded is final, so the count stays at one.
    EXPECT_EQ(Root->FindObject(QStringLiteral("\\Lazy\\Other")), nullptr);
    EXPECT_EQ(loads, 1);
}

TEST_F(PathTree, TemplateTabIsFoundOnceStoragesAreLoaded)
{
    TqvTreeObject* storages = Get("storages");
    // The children stay in memory. Only the flag says that the list is not loaded, and that alone
    // keeps the tab from being found.
    storages->SetChildListLoaded(false);
    Get("templates")->SetChildListLoaded(false);
    // First call loads the storages list, the next one the templates list,
    // and only then is the tab found.
    EXPECT_EQ(FindTemplateTab(QStringLiteral("Walls")), nullptr);
    EXPECT_TRUE(storages->GetChildListLoaded());
    EXPECT_EQ(FindTemplateTab(QStringLiteral("Walls")), nullptr);
    EXPECT_EQ(FindTemplateTab(QStringLiteral("walls")), Tab);
    // Both lists are loaded by now, so nil here means that there is no such tab.
    EXPECT_EQ(FindTemplateTab(QStringLiteral("Roofs")), nullptr);
    SetRootObject(nullptr);
    EXPECT_EQ(FindTemplateTab(QStringLiteral("Walls")), nullptr);
}

// Without an installed root, absolute paths stay inside the tree they start
// from; a root that was destroyed reads as nil.
TEST_F(PathTree, RootFallsBackToTheTopOfTheTree)
{
    std::unique_ptr<TqvTreeObject> top(TqvTreeObject::New<TqvItem>(nullptr));
    TqvTreeObject* a = TqvTreeObject::New<TqvItem>(top.get(), false, QString(), QStringLiteral("A"));
    TqvTreeObject* b = TqvTreeObject::New<TqvItem>(a, false, QString(), QStringLiteral("B"));
    // While a root is installed it wins, even for an object in a different tree.
    EXPECT_EQ(b->FindObject(QStringLiteral("\\Job")), Job); // the installed root
    SetRootObject(nullptr);
    EXPECT_EQ(b->FindObject(QStringLiteral("\\A")), a);
    EXPECT_EQ(b->FindObject(QStringLiteral("\\Job")), nullptr);
    EXPECT_EQ(PathRoot(b), top.get());

    // Installed again so that it dies while still in use as the root; a and b go with it and must
    // not be used after the reset.
    SetRootObject(top.get());
    top.reset();
    EXPECT_EQ(RootObject(), nullptr);
}
}
