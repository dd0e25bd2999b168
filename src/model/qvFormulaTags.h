#pragma once
// Formula tags: the bracketed parts of formulas and units texts that stand for
// other properties or "!" functions, their replacement innermost first, the
// error texts of tags that cannot be resolved, the guards that end cycles, and
// the shared evaluators of formulas (the numeric evaluator and the script run
// of expression-mode formulas).
#include "model/qvProperties.h"

#include <QVariant>
#include <functional>

class TStExpression;
class IqvScript;

// ---- Error texts of tags -----------------------------------------------------------------
extern const QString cTagErrorInvalidItem;        // "Error (invalid item)"
extern const QString cTagErrorFuncMissingParen;   // "Error (func missing ')')"
extern const QString cTagErrorSumParameter;       // "Error (sum function requires parameter)"
extern const QString cTagErrorGetResultParameter; // "Error (GetResult function requires parameter)"
extern const QString cTagErrorGetResultItem;      // "Error (GetResult item not found)"
extern const QString cTagErrorInvalidFunction;    // "Error (invalid function)"
extern const QString cTagErrorInFunction;         // "Error in function"
extern const QString cTagErrorPropertyResult;     // "Error in property result"
extern const QString cTagErrorTooDeep;            // "Error (Too deep)"
// cLoopbackError ("Error (Loopback)", qvProperties.h) ends every cycle.

// Replacements of one text before TagReplace takes it for a replacement that
// reproduces its own tag; the text then becomes the loop error text.
constexpr int cMaxTagReplacements = 10000;

// Formulas (or units texts) evaluated one inside another, in any number of
// chains, before the innermost gets "Error (Too deep)", so that a very long
// chain ends before the stack does. One level of a chain of formulas takes
// about 1.1 KB of stack in an optimised build, so this depth stays inside the
// 8 MB of the main thread; builds with larger frames (debug, sanitizers) and
// threads with smaller stacks are stopped earlier by a check of the stack
// left. Chains of real jobs are far shorter.
constexpr int cMaxFormulaDepth = 6000;
// The depth in force (cMaxFormulaDepth unless set); SetMaxFormulaDepth
// answers the previous one (tests lower it to reach the guard quickly).
int MaxFormulaDepth();
int SetMaxFormulaDepth(int ADepth);
// Counts the trips of the depth guard. A result made while it tripped is
// returned but never cached (a shallower read must not see it), and a tag
// whose source tripped it fails with "Error (Too deep)".
uint64_t FormulaDepthGuardTrips();

// ---- Generic tag replacement -------------------------------------------------------------
// Receives the text between the delimiters; answers success. On failure the
// tag text holds the error text that replaces the whole text.
using TTagReplaceMethod = std::function<bool(QString& ATag)>;
// Replaces tags innermost first, rescanning from the start after each
// replacement. A TagEnd with no TagStart before it stops the replacement; a
// TagStart never closed stays. False when a tag failed (AString is then the
// failing tag's text) or the replacements did not end.
bool TagReplace(QString& AString, QChar ATagStart, QChar ATagEnd, const TTagReplaceMethod& AMethod);

// A single left-to-right pass; replacements are not rescanned.
using TMyTagReplaceProc = std::function<QString(const QString& ATag)>;
QString MyTagReplace(const QString& ASource, QChar ATagStart, QChar ATagEnd, const TMyTagReplaceProc& AProc);

// Delimiters of any length, outer tags only, no rescanning; the callback
// changes the tag text in place (delimiters are dropped from the output).
using TFastTagReplaceProc = std::function<void(QString& ATag, quintptr AUserData, quintptr AUserData2)>;
QString FastTagReplace(const QString& ASource, const QString& ATagStart, const QString& ATagEnd,
                       const TFastTagReplaceProc& AProc, quintptr AUserData = 0, quintptr AUserData2 = 0);

// ---- Tags of formulas and units texts ----------------------------------------------------
// The tag callback of a formula of AProperty (its owner is the context).
bool ParseFormulaReplaceTag(TqvProperty* AProperty, QString& ATag, TqvSimplePropertyList* ALoopbackCheckList);
// The tag callback of a units text of AProperty; always true.
bool UnitsTagReplace(TqvProperty* AProperty, QString& ATag, bool AInputUnits);

// ---- Analysed formulas ---------------------------------------------------------------------
// A formula analysed once into its literal pieces and property tags, each tag
// keeping the property it last resolved to while the trees' structure epoch
// stands (any rename, move, deletion, addition, loading or type change drops
// it). Tags resolve as TagReplace would resolve them, left to right; a value
// holding a bracket continues as text. Number formulas whose tags all give
// plain numbers are computed from a compiled template with the numbers as
// values, exactly as their text would compute.
//
// The analysis of a formula text is made once and shared by every property
// holding that text (and, where a tag ends in "..", that name); each
// property keeps only its own tag references and last values beside it.
// The analysis goes with its last property.
struct TqvFormulaPlan;
void FreeFormulaPlan(TqvFormulaPlan* APlan);
// The analysed formula texts that properties hold now.
int FormulaShapesInUse();
// Evaluates AFormula (which holds a "[") of AProperty through its analysed
// form, with the tag engine, tags parsed and the result calculated. False
// when the formula cannot take this way (the caller replaces its tags as
// text); otherwise AOk tells whether every tag resolved and AResult holds the
// result (the failing tag's text when one failed).
bool CalculatePlannedFormula(TqvProperty* AProperty, const QString& AFormula, TqvSimplePropertyList* ALoopbackList,
                             Value& AResult, bool& AOk);
// Ask for what evaluating AProperty's analysed formula reads, in two steps a
// little apart, the second reading what the first asked for: first the plan,
// the owner's list and the links; then, once they are in, the tags' results,
// the owner and the end of the links. Hints only: nothing changes.
void FetchFormulaPlan(const TqvProperty* AProperty);
void FetchFormulaPlanReads(const TqvProperty* AProperty);
// Tells AProperty's owner as known for the present structure epoch, so that
// its next Owner() within the epoch answers without reading its list.
void NoteOwner(const TqvProperty* AProperty, TqvTreeObject* AOwner);

// The engine that properties use for their tags (the default of
// FormulaEngine()).
IqvFormulaEngine* TagFormulaEngine();

// The colour cycle read by "!RandomColor" (the settings object installs its
// PickNewColor); without one the colour is 0.
void SetRandomColorSource(std::function<int32_t()> ASource);

// ---- Shared evaluators --------------------------------------------------------------------
// The one numeric evaluator of formulas, created on first use with the number
// format set at that moment. ResetStExpression frees it, so the next use
// creates it afresh (after the number format changed).
TStExpression* StExpression();
void ResetStExpression();

// The shared script of the Basic-like dialect, created on first use through
// ScriptService().
IqvScript* Scripter();

// Expression mode: runs AFormula as a script of AProperty's dialect with the
// constants "ItemPath", "ItemGUID", "Item" and "Property". The script's result
// is the value; a failure gives "error - " and the message (without a script
// engine: "error - Script engine not available"). A property whose script is
// re-entered through its own run gets the loop error text.
Value RunFormulaScript(TqvProperty* AProperty, const QString& AFormula);
// Gives the automation objects "Item" and "Property" of a script (installed
// by the automation server); without it both are empty. Asked with no
// property, it gives the application object ("Application", "Quarvelle") as
// AItemObject.
using TqvFormulaScriptObjects = std::function<void(TqvProperty* AProperty, QVariant& AItemObject, QVariant& APropertyObject)>;
void SetFormulaScriptObjects(TqvFormulaScriptObjects AProvider);
const TqvFormulaScriptObjects& FormulaScriptObjects();
// Frees the shared scripts (program end, or after the script service changed).
void ResetFormulaScripts();

// Holds every script while it lives: a formula in expression mode then gives
// "error - Scripts are held" without running (and that result is not cached,
// so the next read after the hold runs it), and no property action, event
// script or other script runs. Outside content that was not agreed to yet (a
// plugin package being merged) is held so that none of its code runs before
// the user's answer. Holds nest.
class TqvScriptHold
{
public:
    TqvScriptHold();
    ~TqvScriptHold();
    TqvScriptHold(const TqvScriptHold&) = delete;
    TqvScriptHold& operator=(const TqvScriptHold&) = delete;
};
bool ScriptsHeld();
