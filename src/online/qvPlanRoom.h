#pragma once
// Plan-room links: the link files that name a plan room's project document,
// the document's drawing files and their keys, the two job properties that
// keep the link and the last document, the sync that marks what the plan
// room added since, and the pages panel's Connect and Get More Pages.
#include <QString>
#include <functional>

#include <pugixml.hpp>

class TqvTreeObject;

// ".qvx", ".VorneLink", ".VornePass" or ".osx", letter case ignored.
bool IsPlanRoomLinkFile(const QString& AFileName);
// The project document's address in a link file: its first line without the
// optional "<!-- OSTXML " and the last four characters, URL-decoded. Empty
// when the file does not exist or the line holds nothing more.
QString ExtractLinkFromOSX(const QString& AFileName);

// The job properties: the address, and the last document with every "&"
// written as "&amp;".
inline constexpr char cPlanRoomLink[] = "PlanRoom Link";
inline constexpr char cPlanRoomLinkData[] = "PlanRoom Link Data";
// The document as the property keeps it, and the document again: the one
// escaping of the writer is undone, nothing more.
QString PlanRoomDataToStore(const QString& AXml);
QString PlanRoomDataFromStore(const QString& AStored);
// The job's address and document ("" without a job).
QString PlanRoomLinkOf(TqvTreeObject* AJob);
QString PlanRoomDataOf(TqvTreeObject* AJob);

// Parses a document; false with the parser's message in AError.
bool ParsePlanRoomDocument(const QString& AText, pugi::xml_document& ADocument, QString& AError);
// The document's text as kept and shown further.
QString PlanRoomDocumentText(const pugi::xml_document& ADocument);
// A file's key: the path of "Name" attributes from the document down,
// joined by "\" (elements without a name give only their separator), in the
// case-folded form under which keys are compared.
QString PlanRoomFileKey(const pugi::xml_node& AFile);
// Every "File" below the "Folder" elements of each "Documents" of each
// "Project"; a file directly under "Documents" is not one.
void ForEachPlanRoomFile(const pugi::xml_document& ADocument, const std::function<void(pugi::xml_node)>& AVisit);
// A file's "SyncCount"; 0 without the attribute.
int PlanRoomSyncCount(const pugi::xml_node& AFile);

// Downloads the open job's document again and marks each file with the
// number of syncs that knew it (0: new since the last sync), then keeps it
// in "PlanRoom Link Data". True when a file is new. A download or a document
// that fails is shown in an error box, changes nothing, returns false and
// sets ADownloadFailed.
bool SyncPlanRoomFile(bool* ADownloadFailed = nullptr);
// Connect and sync: the status goes to every form (QVFM_PLANROOMSTATUS);
// when the plan room has new files the user is asked to add them. Does
// nothing while a connection runs (PlanRoomConnecting).
void ConnectToPlanroom();
bool PlanRoomConnecting();
// Syncs, then lets the user add pages from the plan room.
void GetMorePages();
// A link file named on the command line or handed over: the wizard for a
// new job from its address.
void OpenPlanroomLinkFile(const QString& AFileName);
// The message that opens every failed plan-room connection's report.
QString PlanRoomConnectError();
