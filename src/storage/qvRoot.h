#pragma once
// The root of the one object tree: a folder storage on the program's data
// folder, and the standard children every other part relies on ("Types",
// "_Types", "Settings", "Job", "_Units" with fixed GUIDs; "Storages" and
// "Plugins" found by name). InitializeRoot builds it at start-up;
// FinalizeRoot posts what is pending, retries failed saves, empties the
// session trash and frees the tree at exit.
#include "storage/qvFolderStorage.h"

#include <functional>

class TqvRoot : public TqvFolderStorage
{
    QV_CLASS(TqvRoot)
public:
    bool UserSelectable() override { return false; }

    // The type object named AType: a path when it holds "\"; with RootType
    // the "_Types" entries first, else the objects below "Types" (the last
    // match) and then "_Types".
    TqvTreeObject* FindType(const QString& AType, bool RootType);
};

// The fixed GUIDs of the standard tree. The settings GUID has 37 characters
// (its last group 11 digits): stored data carry it in this form.
inline constexpr char cRootGUID[] = "{2CF9FEEF-3ADE-4644-9D44-9512333C785C}";
inline constexpr char cTypesGUID[] = "{62F848BC-F4D7-48DC-8CAC-4C6573328BBE}";
inline constexpr char c_TypesGUID[] = "{B8A0DF36-6B5D-4DF4-9A22-3F0998A17BB2}";
inline constexpr char cSettingsGUID[] = "{A4856C53-A1F1-4E3A-88E0-D49EDFC4D23}";
inline constexpr char cJobGUID[] = "{44E8B3E7-3F5F-471C-8C43-DAB66A9AC511}";
inline constexpr char c_UnitsGUID[] = "{692B765A-7804-4E33-8BEF-9347B0AE29F1}";

// The root storage; nil before InitializeRoot and after FinalizeRoot.
TqvRoot* Root();
// The "Job" child set by InitializeRoot (nil when none): an object of the
// class registered as "JobAlias", a plain item while none is.
TqvTreeObject* RootJob();

// The default data folder: "Data" in the program folder.
QString DefaultDataFolder();

// Builds the root on ADataFolder (the default data folder when empty): its
// own record, the light load of its children, the standard tree, and a
// posting of what was created. Sets RootObject(), Settings() and the units
// root. Does nothing when a root exists already.
void InitializeRoot(const QString& ADataFolder = QString());
// Breaks the job link unless AUTOOPENLASTJOB, posts, retries failed saves,
// empties the session trash and frees the tree; clears the globals.
void FinalizeRoot();

// Registers TqvRoot in the class registry (once).
void RegisterRootClass();

// Whether the application has been asked to terminate during start-up: the
// start-up then ends early (empty: never).
extern std::function<bool()> RootTerminationRequested;
