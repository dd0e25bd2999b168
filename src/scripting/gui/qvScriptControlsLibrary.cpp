/*
 * Registers script classes for common controls, backed by Qt widgets. Init defines a class, ties
 * its name to a maker that builds the widget, and adds properties whose getters and setters work
 * on the widget passed as the call's instance. State that the widget has no place for is kept in
 * dynamic properties named "qs...", which helpers such as buttonClicked and applyBevel read back.
 * Item lists and pictures are not separate objects: the script receives the control's own pointer
 * under another class. The forms library must be loaded first, as its classes are the ancestors.
 */
#include "scripting/gui/qvScriptControlsLibrary.h"

#include "pages/qvColors.h"
#include "platform/scripter/qsErrors.h"
#include "platform/scripter/qsVM.h"
#include "scripting/gui/qvScriptGraphicsLibrary.h"
#include "scripting/gui/qvScriptWidgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace ScriptWidgets;

namespace {

using Ctx = TqsCallContext;

// Numbers repeat because the groups belong to different properties: bsBox and bsLowered are both
// 0, one for a bevel's Shape, the other for its Style. The values are relied on further down: the
// bk numbers index the TBitBtn tables, the bs numbers the bevel shapes, and goEditing is looked
// for as 10.
const TNamedInt cControlConstants[] = {
    {"cbUnchecked", 0}, {"cbChecked", 1}, {"cbGrayed", 2},
    {"csDropDown", 0}, {"csSimple", 1}, {"csDropDownList", 2}, {"csOwnerDrawFixed", 3}, {"csOwnerDrawVariable", 4},
    {"ssNone", 0}, {"ssHorizontal", 1}, {"ssVertical", 2}, {"ssBoth", 3},
    {"bkCustom", 0}, {"bkOK", 1}, {"bkCancel", 2}, {"bkHelp", 3}, {"bkYes", 4}, {"bkNo", 5}, {"bkClose", 6},
    {"bkAbort", 7}, {"bkRetry", 8}, {"bkIgnore", 9}, {"bkAll", 10},
    {"bvNone", 0}, {"bvLowered", 1}, {"bvRaised", 2}, {"bvSpace", 3},
    {"bsBox", 0}, {"bsFrame", 1}, {"bsTopLine", 2}, {"bsBottomLine", 3}, {"bsLeftLine", 4}, {"bsRightLine", 5},
    {"bsSpacer", 6}, {"bsLowered", 0}, {"bsRaised", 1},
    {"trHorizontal", 0}, {"trVertical", 1}, {"pbHorizontal", 0}, {"pbVertical", 1},
    {"goFixedVertLine", 0}, {"goFixedHorzLine", 1}, {"goVertLine", 2}, {"goHorzLine", 3}, {"goRangeSelect", 4},
    {"goDrawFocusSelected", 5}, {"goRowSizing", 6}, {"goColSizing", 7}, {"goRowMoving", 8}, {"goColMoving", 9},
    {"goEditing", 10}, {"goTabs", 11}, {"goRowSelect", 12}, {"goAlwaysShowEditor", 13}, {"goThumbTracking", 14}};

// The int64_t parameter converts the int and size values passed in before the variant's
// constructor is chosen.
TqsVariant integer(int64_t v) { return TqsVariant(v); }

// Being noreturn, it lets a caller go straight on to use the index after the check. The parameter
// stays 64 bits wide so that the message shows the number the script gave, not a narrowed one.
[[noreturn]] void listIndexError(int64_t i)
{
    throw EqsError(QStringLiteral("List index out of bounds (%1)").arg(i), QStringLiteral("EListError"));
}

// ---- Lines of controls (Items, Lines) -----------------------------------------

QStringList linesOf(QObject* o)
{
    // The control is read afresh on each call and the result is a copy, so changing the list does
    // not change the control. An object of another type gives an empty list.
    QStringList out;
    if (auto* cb = qobject_cast<QComboBox*>(o))
        for (int i = 0; i < cb->count(); ++i)
            out << cb->itemText(i);
    else if (auto* l = qobject_cast<QListWidget*>(o))
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(o)) {
        // Splitting an empty string would give one empty line, so an empty memo is kept apart and
        // counts 0 lines. As a consequence, a memo whose single line is empty also counts 0.
        const QString t = m->toPlainText();
        if (!t.isEmpty())
            out = t.split(QLatin1Char('\n'));
    }
    return out;
}

// Keeps a combo box's selection as it was (Qt selects the first item added
// to an empty box; the dialects keep none).
struct TComboKeep
{
    // Signals are blocked from here to the end of the object's life. Index and Text record the
    // state before the change, so the object has to be made before the combo box is touched.
    explicit TComboKeep(QComboBox* ACombo) : Combo(ACombo), Blocker(ACombo), Index(ACombo->currentIndex()), Text(ACombo->currentText()) {}
    ~TComboKeep()
    {
        // Acts when nothing was selected before and Qt has selected something since. This body
        // runs before the Blocker member is destroyed, so going back to -1 raises no OnChange.
        // Losing the selection empties the edit field of an editable box, hence the typed text is
        // put back afterwards.
        if (Index < 0 && Combo->currentIndex() >= 0) {
            Combo->setCurrentIndex(-1);
            if (Combo->isEditable())
                Combo->setEditText(Text);
        }
    }
    QComboBox* Combo;
    QSignalBlocker Blocker;
    int Index;
    QString Text;
};

// Expects an index from 0 up to the number of lines, which callers make sure of through
// checkedIndex or by using the count. Combo and list boxes change silently, while a memo is
// rewritten as a whole and so reports the change through OnChange.
void insertLine(QObject* o, int i, const QString& s)
{
    if (auto* cb = qobject_cast<QComboBox*>(o)) {
        TComboKeep keep(cb);
        cb->insertItem(i, s);
    } else if (auto* l = qobject_cast<QListWidget*>(o)) {
        const QSignalBlocker b(l);
        l->insertItem(i, s);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(o)) {
        QStringList lines = linesOf(o);
        lines.insert(i, s);
        m->setPlainText(lines.join(QLatin1Char('\n')));
    }
}

void deleteLine(QObject* o, int i)
{
    if (auto* cb = qobject_cast<QComboBox*>(o)) {
        // Removing the current item moves the selection, which would otherwise run the script's
        // OnChange.
        const QSignalBlocker b(cb);
        cb->removeItem(i);
    } else if (auto* l = qobject_cast<QListWidget*>(o)) {
        const QSignalBlocker b(l);
        // takeItem hands the item over to the caller, so it has to be deleted here or it would
        // leak.
        delete l->takeItem(i);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(o)) {
        QStringList lines = linesOf(o);
        lines.removeAt(i);
        m->setPlainText(lines.join(QLatin1Char('\n')));
    }
}

// Needs an index already checked by checkedIndex, since item(i) is used without a null test. No
// signals are blocked here, so renaming the current entry of a combo box can reach the script's
// OnChange.
void setLine(QObject* o, int i, const QString& s)
{
    if (auto* cb = qobject_cast<QComboBox*>(o))
        cb->setItemText(i, s);
    else if (auto* l = qobject_cast<QListWidget*>(o))
        l->item(i)->setText(s);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(o)) {
        QStringList lines = linesOf(o);
        lines[i] = s;
        m->setPlainText(lines.join(QLatin1Char('\n')));
    }
}

void setLines(QObject* o, const QStringList& ALines)
{
    if (auto* cb = qobject_cast<QComboBox*>(o)) {
        TComboKeep keep(cb);
        // New contents drop the old selection. Setting the saved index to -1 makes the destructor
        // undo Qt's choice of the first item: with "B" selected in an editable box, the new items
        // end with index -1 and "B" still in the edit field.
        keep.Index = -1;
        cb->clear();
        cb->addItems(ALines);
    } else if (auto* l = qobject_cast<QListWidget*>(o)) {
        const QSignalBlocker b(l);
        l->clear();
        l->addItems(ALines);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(o))
        m->setPlainText(ALines.join(QLatin1Char('\n')));
}

// Text as the string lists write it: each line ends with a line break.
QString joinText(const QStringList& ALines)
{
    // The break follows the last line too: "a" and "b" give "a", CR LF, "b", CR LF. No lines give
    // an empty string.
    QString s;
    for (const QString& l : ALines)
        s += l + QStringLiteral("\r\n");
    return s;
}
// The counterpart of joinText; the text comes by value because it is edited in place.
QStringList splitText(QString AText)
{
    // CR LF has to be replaced first, otherwise its CR would become a second break and double the
    // lines.
    AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // One final break is taken as the end of the last line, not as the start of another. So "a"
    // with one break gives one line, while "a" with two breaks gives "a" and an empty line.
    if (AText.endsWith(QLatin1Char('\n')))
        AText.chop(1);
    return AText.isEmpty() ? QStringList() : AText.split(QLatin1Char('\n'));
}

// The instance behind a TControlStrings value is the control itself, put there by itemsProperty.
// The cast from the untyped pointer holds as long as that pointer was stored as a QObject.
QObject* linesHolder(Ctx& c) { return static_cast<QObject*>(c.Instance()); }

// Inserting may also name the place after the last line: with 3 lines, index 3 is accepted for
// Insert and refused for Delete. The test runs on 64 bits before the result is narrowed, so a huge
// number cannot wrap into the valid range.
int checkedIndex(QObject* o, int64_t i, bool AInsert = false)
{
    const int64_t n = linesOf(o).size();
    if (i < 0 || i > n || (!AInsert && i == n))
        listIndexError(i);
    return int(i);
}

// Adds the string list interface on top of linesOf, insertLine, deleteLine, setLine and setLines.
// The methods keep no state between calls, so what the user types into a memo shows up in the next
// read.
void defineControlStrings(TqsEngine& E, TqsClass* strings)
{
    (void)E;
    strings->DefineMethod(QStringLiteral("Add"), 1, tkInteger, nullptr, [](Ctx& c) {
        QObject* o = linesHolder(c);
        // The count before the insertion is both the place at the end and the index reported to
        // the script: the first line added to an empty list gives 0.
        const int i = int(linesOf(o).size());
        insertLine(o, i, c.ArgString(0));
        c.SetResult(integer(i));
    });
    strings->DefineMethod(QStringLiteral("Insert"), 2, tkNone, nullptr, [](Ctx& c) {
        QObject* o = linesHolder(c);
        insertLine(o, checkedIndex(o, c.ArgInt(0), true), c.ArgString(1));
    });
    strings->DefineMethod(QStringLiteral("Delete"), 1, tkNone, nullptr, [](Ctx& c) {
        QObject* o = linesHolder(c);
        deleteLine(o, checkedIndex(o, c.ArgInt(0)));
    });
    strings->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [](Ctx& c) { setLines(linesHolder(c), {}); });
    strings->DefineMethod(QStringLiteral("IndexOf"), 1, tkInteger, nullptr, [](Ctx& c) {
        const QStringList lines = linesOf(linesHolder(c));
        // The search ignores case and stops at the first match, so with "Oak", "OAK" it gives 0
        // for "oak". Without a match the script gets -1.
        int64_t r = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i).compare(c.ArgString(0), Qt::CaseInsensitive) == 0) {
                r = i;
                break;
            }
        c.SetResult(integer(r));
    });
    // Accepted so that scripts which bracket their changes run; the changes in between still take
    // effect one by one.
    for (const char* n : {"BeginUpdate", "EndUpdate"})
        strings->DefineMethod(QLatin1String(n), 0, tkNone, nullptr, [](Ctx&) {});
    strings->DefineProperty(QStringLiteral("Count"), tkInteger,
                            [](Ctx& c) { c.SetResult(integer(linesOf(linesHolder(c)).size())); }, nullptr);
    strings->DefineProperty(
        QStringLiteral("Strings"), tkString,
        [](Ctx& c) {
            QObject* o = linesHolder(c);
            c.SetResult(TqsVariant(linesOf(o).at(checkedIndex(o, c.Index(0).ToInt()))));
        },
        [](Ctx& c) {
            QObject* o = linesHolder(c);
            setLine(o, checkedIndex(o, c.Index(0).ToInt()), c.Value().ToString());
        },
        1);
    // Lets a script write Items[i] for Items.Strings[i].
    strings->SetDefaultProperty(QStringLiteral("Strings"));
    strings->DefineProperty(QStringLiteral("Text"), tkString, [](Ctx& c) { c.SetResult(TqsVariant(joinText(linesOf(linesHolder(c))))); },
                            [](Ctx& c) { setLines(linesHolder(c), splitText(c.Value().ToString())); });
    strings->DefineProperty(
        QStringLiteral("CommaText"), tkString,
        [](Ctx& c) {
            QStringList parts;
            // The loop variable is a copy, so the quoting does not touch the control. A line is
            // quoted when it is empty or holds a comma, blank or quote, and inner quotes are
            // doubled. The lines x, a b and an empty one come out as x,"a b","".
            for (QString s : linesOf(linesHolder(c))) {
                if (s.isEmpty() || s.contains(QLatin1Char(',')) || s.contains(QLatin1Char(' ')) || s.contains(QLatin1Char('"')))
                    s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
                parts << s;
            }
            c.SetResult(TqsVariant(parts.join(QLatin1Char(','))));
        },
        [](Ctx& c) {
            // Fields separated by commas or blanks; double quotes group.
            const QString t = c.Value().ToString();
            QStringList out;
            int i = 0;
            const int n = int(t.size());
            while (i < n) {
                while (i < n && (t[i] == QLatin1Char(' ') || t[i] == QLatin1Char(','))) ++i;
                if (i >= n) break;
                QString f;
                if (t[i] == QLatin1Char('"')) {
                    ++i;
                    while (i < n) {
                        if (t[i] == QLatin1Char('"')) {
                            // Two quotes in a row inside a quoted field stand for one, so "a""b"
                            // gives a"b. A single quote closes the field, and a field left open
                            // runs to the end of the text.
                            if (i + 1 < n && t[i + 1] == QLatin1Char('"')) { f += QLatin1Char('"'); i += 2; continue; }
                            ++i;
                            break;
                        }
                        f += t[i++];
                    }
                } else
                    while (i < n && t[i] != QLatin1Char(',') && t[i] != QLatin1Char(' ')) f += t[i++];
                out << f;
            }
            // The whole value is parsed before the control is touched.
            setLines(linesHolder(c), out);
        });
    // Assign and AddStrings read any string list's Text.
    auto textOf = [](Ctx& c) {
        // GetMember takes the object in v and leaves the value of its Text there, which is why v
        // is read as a string afterwards. The argument can thus be a control's lines or another
        // object that has a Text property.
        TqsVariant v = c.Arg(0);
        if (v.Type != vtObject)
            throw EqsError(QStringLiteral("A string list is expected"), QStringLiteral("EConvertError"));
        TqsVM::GetMember(c.Engine(), v, QStringLiteral("Text"), nullptr, 0, 0, nullptr);
        return splitText(v.ToString());
    };
    // The argument is read into a list before setLines clears the control, so assigning a
    // control's own lines to itself keeps them.
    strings->DefineMethod(QStringLiteral("Assign"), 1, tkNone, nullptr,
                          [textOf](Ctx& c) { setLines(linesHolder(c), textOf(c)); });
    // Writes the old and new lines back together, so for a combo or list box this goes through a
    // clear and drops the selection.
    strings->DefineMethod(QStringLiteral("AddStrings"), 1, tkNone, nullptr,
                          [textOf](Ctx& c) { setLines(linesHolder(c), linesOf(linesHolder(c)) + textOf(c)); });
}

// ---- Buttons -------------------------------------------------------------------------

// A button sets its form's ModalResult, then runs OnClick; a result left
// standing ends the form's ShowModal.
void buttonClicked(QAbstractButton* b)
{
    // The handler is script code and may destroy the form, so it is held by a QPointer that then
    // turns null. The button is not used after the event for the same reason.
    QPointer<TScriptForm> form(qobject_cast<TScriptForm*>(b->window()));
    const int result = b->property("qsModalResult").toInt();
    // Set before the event so that the handler can see the result and change it.
    if (form && result != cMrNone)
        form->PresetModalResult(result);
    FireEvent(b, "OnClick");
    // Asked again after the handler. If the script sets the result back to cMrNone, say because an
    // entry is missing, the form stays open. A form that is not modal, or that the handler has
    // hidden, is left alone as well.
    if (form && form->InModal() && form->isVisible() && form->ModalResult() != cMrNone)
        form->done(form->ModalResult());
}

QPushButton* makePushButton(QWidget* AOwner)
{
    auto* b = new QPushButton(AOwner);
    b->resize(75, 25);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one that the script never marked. The script's Default property decides instead.
    b->setAutoDefault(false);
    QObject::connect(b, &QAbstractButton::clicked, b, [b] { buttonClicked(b); });
    return b;
}

// Indexed by a TBitBtn's Kind from 0 to 10, in step with the results below; a new kind needs an
// entry in both and a wider clamp in the Kind setter.
const char* const cBitBtnCaptions[] = {"", "OK", "Cancel", "&Help", "&Yes", "&No", "&Close", "Abort", "&Retry", "&Ignore", "&All"};
// Kind 1 (OK) gives result 1 and kind 4 (Yes) gives 6. Help and Close have 0, so they leave the
// button without a result of its own.
const int cBitBtnResults[] = {0, 1, 2, 0, 6, 7, 0, 3, 4, 5, 8};

// ---- Panels and bevels ---------------------------------------------------------------

// A panel shows its caption in its middle.
class TScriptPanel : public QFrame
{
public:
    explicit TScriptPanel(QWidget* AParent) : QFrame(AParent) { setFrameStyle(QFrame::Panel | QFrame::Raised); }

protected:
    // A QFrame draws no text, so the caption is read from the dynamic property at each paint and
    // drawn inside the frame. The base class paints first, otherwise its frame could cover the
    // text.
    void paintEvent(QPaintEvent* AEvent) override
    {
        QFrame::paintEvent(AEvent);
        const QString caption = property("qsCaption").toString();
        if (caption.isEmpty())
            return;
        QPainter p(this);
        p.drawText(contentsRect(), Qt::AlignCenter, caption);
    }
};

// Derives the frame from the two dynamic properties and must run after either changes. Properties
// that were never set read as 0, which makes a sunken box.
void applyBevel(QFrame* f)
{
    const int shape = f->property("qsShape").toInt();
    const bool raised = f->property("qsBevelStyle").toInt() == 1;
    static const QFrame::Shape shapes[] = {QFrame::Box, QFrame::Box, QFrame::HLine, QFrame::HLine, QFrame::VLine, QFrame::VLine, QFrame::NoFrame};
    // The clamp keeps the table access in bounds: shape 9 is treated as 6, no frame. Both 0 and 1
    // give a box, 2 and 3 a horizontal line, 4 and 5 a vertical one.
    f->setFrameShape(shapes[std::clamp(shape, 0, 6)]);
    f->setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

// ---- Colour box ---------------------------------------------------------------------

struct TNamedColor
{
    const char* Name;
    TColor Color;
};
// Blue sits in the high byte and red in the low one, so Red is 0x0000FF and Navy 0x800000. That is
// the reverse of Qt's order, which is why colours pass through ColorToQColor and QColorToColor.
const TNamedColor cColorBoxColors[] = {
    {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080}, {"Navy", 0x800000},
    {"Purple", 0x800080}, {"Teal", 0x808000}, {"Gray", 0x808080}, {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},
    {"Lime", 0x00FF00}, {"Yellow", 0x00FFFF}, {"Blue", 0xFF0000}, {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF}, {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0}};
const char cCustomColor[] = "Custom...";

// Takes a colour in the script's byte order and gives a 12 by 12 icon filled with it.
QIcon swatch(TColor AColor)
{
    QPixmap pm(12, 12);
    pm.fill(ColorToQColor(AColor));
    return QIcon(pm);
}

QComboBox* makeColorBox(QWidget* AOwner)
{
    auto* cb = new QComboBox(AOwner);
    cb->resize(145, 22);
    cb->setProperty("qsColorBox", true);
    // The custom entry must stay at index 0, because the handler below and SetColorBoxColor both
    // count on it. Its data is empty until a colour is chosen, and the named colours follow from
    // index 1.
    cb->addItem(QString::fromLatin1(cCustomColor), QVariant());
    for (const TNamedColor& k : cColorBoxColors)
        cb->addItem(swatch(k.Color), QString::fromLatin1(k.Name), QVariant(int(k.Color)));
    // Starts on Black, the first named colour, rather than on the custom entry that has no colour
    // yet.
    cb->setCurrentIndex(1);
    // The custom entry asks for a colour.
    QObject::connect(cb, &QComboBox::activated, cb, [cb](int AIndex) {
        if (AIndex != 0)
            return;
        // By now the custom entry is the current one, so the dialog starts from the last custom
        // colour, or from black if there was none. Cancelling gives an invalid colour and leaves
        // the entry's data alone.
        const QColor chosen = QColorDialog::getColor(ColorToQColor(ColorBoxColor(cb)), cb);
        if (chosen.isValid())
            SetColorBoxColor(cb, QColorToColor(chosen));
    });
    return cb;
}

// ---- Grid ------------------------------------------------------------------------------

QTableWidget* grid(Ctx& c) { return Self<QTableWidget>(c); }

// Of the stored options just number 10, goEditing, has an effect on the widget. With it an edit
// starts on any of Qt's triggers; without it, or with no options stored, the cells cannot be
// edited by the user.
void applyGridOptions(QTableWidget* g)
{
    bool editing = false;
    const QVariant opts = g->property("qsOptions");
    for (const QVariant& v : opts.toList())
        if (v.toInt() == 10)
            editing = true;
    g->setEditTriggers(editing ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

} // namespace

// ---- Masks ----------------------------------------------------------------------------

QString ScriptEditMaskToQt(const QString& AEditMask)
{
    // The mask has up to three parts separated by semicolons: the pattern, a second part that is
    // not used here, and the character shown for blanks. Missing parts read as empty. For example,
    // "000-00;1;*" becomes "999-99;*".
    const QStringList fields = AEditMask.split(QLatin1Char(';'));
    const QString mask = fields.value(0);
    QString out;
    // Characters that mean something in a Qt mask. When the script's mask uses one as plain text
    // it needs a backslash: a plain H goes out as \H, while a dash goes out unchanged.
    static const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}");
    for (int i = 0; i < mask.size(); ++i) {
        const QChar ch = mask[i];
        switch (ch.unicode()) {
        case 'L': out += QLatin1Char('A'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;
        case 'c': out += QLatin1Char('x'); break;
        // The two digits swap meanings: the script's 0 is a required digit, which Qt writes as 9,
        // and the script's 9 is an optional one, which Qt writes as 0.
        case '0': out += QLatin1Char('9'); break;
        case '9': out += QLatin1Char('0'); break;
        case '#': out += QLatin1Char('#'); break;
        case '!': break; // blanks trimmed: Qt's text has none
        case '<':
            // The pair "<>" ends case conversion, which Qt writes as "!". It has to be looked for
            // before a lone "<", which turns what follows into small letters. The extra step skips
            // the ">" so that it is not read as the start of capitals.
            if (i + 1 < mask.size() && mask[i + 1] == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else
                out += QLatin1Char('<');
            break;
        case '>': out += QLatin1Char('>'); break;
        case '_': out += QLatin1Char(' '); break;
        case '\\':
            // The next character is taken literally, with a backslash where Qt would read it as a
            // mask character. A backslash at the very end has nothing to protect and is dropped.
            if (i + 1 < mask.size()) {
                ++i;
                if (qtSpecial.contains(mask[i]))
                    out += QLatin1Char('\\');
                out += mask[i];
            }
            break;
        default:
            if (qtSpecial.contains(ch))
                out += QLatin1Char('\\');
            out += ch;
        }
    }
    // An empty result takes the mask off the edit field; adding the blank character first would
    // give ";_" instead.
    if (out.isEmpty())
        return QString();
    // Without a third part blanks show as underscores; of a longer third part the first character
    // counts.
    const QString blank = fields.value(2);
    return out + QLatin1Char(';') + (blank.isEmpty() ? QStringLiteral("_") : blank.left(1));
}

void SetColorBoxColor(QWidget* AColorBox, int32_t AColor)
{
    // Accepts a plain widget pointer and leaves anything but a combo box alone.
    auto* cb = qobject_cast<QComboBox*>(AColorBox);
    if (!cb)
        return;
    // Choosing a colour from code is silent, so setting Selected in a script does not run
    // OnChange.
    const QSignalBlocker b(cb);
    // Starts at 1 to leave out the custom entry, so a named colour is preferred even if the custom
    // entry holds the same value. 0x0000FF, for instance, selects Red.
    for (int i = 1; i < cb->count(); ++i)
        if (cb->itemData(i).isValid() && cb->itemData(i).toInt() == AColor) {
            cb->setCurrentIndex(i);
            return;
        }
    // Any other colour is the custom entry's.
    cb->setItemData(0, QVariant(int(AColor)));
    cb->setItemIcon(0, swatch(AColor));
    cb->setCurrentIndex(0);
}

int32_t ColorBoxColor(const QWidget* AColorBox)
{
    // Black is the answer for a widget that is no combo box, for a box without a selection and for
    // a custom entry that has no colour yet.
    auto* cb = qobject_cast<const QComboBox*>(AColorBox);
    if (!cb || cb->currentIndex() < 0)
        return clBlack;
    const QVariant v = cb->currentData();
    return v.isValid() ? v.toInt() : clBlack;
}

void TqvScriptControlsLibrary::Init(TqsEngine& E)
{
    // Defines the script's view of the controls. Classes are defined before those that descend
    // from them or name them as a property's type, so the order of the blocks below matters.
    AddNamedInts(E, cControlConstants);

    // These classes come from the forms library. Without the check the definitions below would be
    // made with null ancestors.
    TqsClass* control = E.FindClass(QStringLiteral("TControl"));
    TqsClass* winControl = E.FindClass(QStringLiteral("TWinControl"));
    if (!control || !winControl)
        throw EqsError(QStringLiteral("The controls library needs the forms library"));
    TqsClass* object = E.FindClass(QStringLiteral("TObject"));
    TqsClass* strings = E.DefineClass(QStringLiteral("TControlStrings"), object);
    defineControlStrings(E, strings);
    // Adds an Items or Lines property to a class. Reading returns the control's own pointer typed
    // as TControlStrings, so changes through it reach the control directly. Writing copies the
    // text of the other list instead of sharing it.
    auto itemsProperty = [strings](TqsClass* AClass, const char* AName) {
        AClass->DefineProperty(QLatin1String(AName), tkObject, [strings](Ctx& c) { c.SetResult(TqsVariant(c.Instance(), strings)); },
                               [](Ctx& c) {
                                   TqsVariant v = c.Value();
                                   if (v.Type != vtObject)
                                       throw EqsError(QStringLiteral("A string list is expected"));
                                   TqsVM::GetMember(c.Engine(), v, QStringLiteral("Text"), nullptr, 0, 0, nullptr);
                                   setLines(static_cast<QObject*>(c.Instance()), splitText(v.ToString()));
                               },
                               0, strings);
    };
    // Registers the class and its maker under the same name, which is what links a script class to
    // the widget built for it. The maker receives the owner as parent widget.
    auto define = [&E](const char* AName, TqsClass* AAncestor, TControlMaker AMaker) {
        TqsClass* c = E.DefineClass(QLatin1String(AName), AAncestor);
        RegisterControlMaker(QLatin1String(AName), std::move(AMaker));
        return c;
    };

    // ---- TLabel
    TqsClass* label = define("TLabel", control, [](QWidget* o) {
        auto* l = new QLabel(o);
        // Kept as a property because QLabel has no such switch; a new label starts with it on.
        l->setProperty("qsAutoSize", true);
        l->adjustSize();
        return l;
    });
    label->DefineProperty(QStringLiteral("AutoSize"), tkBoolean,
                          [](Ctx& c) { c.SetResult(TqsVariant(Self<QLabel>(c)->property("qsAutoSize").toBool())); },
                          [](Ctx& c) {
                              QLabel* l = Self<QLabel>(c);
                              l->setProperty("qsAutoSize", c.Value().ToBool());
                              // Turning AutoSize on fits the label at once; turning it off leaves
                              // the present size.
                              if (c.Value().ToBool())
                                  l->adjustSize();
                          });
    label->DefineProperty(QStringLiteral("WordWrap"), tkBoolean, [](Ctx& c) { c.SetResult(TqsVariant(Self<QLabel>(c)->wordWrap())); },
                          [](Ctx& c) { Self<QLabel>(c)->setWordWrap(c.Value().ToBool()); });
    label->DefineProperty(
        QStringLiteral("Alignment"), tkInteger,
        [](Ctx& c) {
            // The script's numbers are 0 for left, 1 for right and 2 for centred, and the setter's
            // table follows the same order. Vertical centring is always added and plays no part in
            // reading, so a written 2 reads back as 2.
            const Qt::Alignment a = Self<QLabel>(c)->alignment();
            c.SetResult(integer(a & Qt::AlignRight ? 1 : (a & Qt::AlignHCenter ? 2 : 0)));
        },
        [](Ctx& c) {
            static const Qt::Alignment al[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
            Self<QLabel>(c)->setAlignment(al[std::clamp(int(c.Value().ToInt()), 0, 2)] | Qt::AlignVCenter);
        });
    // Reads as True whatever the script writes, and writing has no effect.
    label->DefineProperty(QStringLiteral("Transparent"), tkBoolean, [](Ctx& c) { c.SetResult(TqsVariant(true)); }, [](Ctx&) {});

    // ---- TEdit, TMaskEdit
    auto makeEdit = [](QWidget* o) {
        auto* e = new QLineEdit(o);
        e->resize(121, 21);
        // textChanged also comes when code sets the text, so a script that assigns the text runs
        // its own OnChange.
        QObject::connect(e, &QLineEdit::textChanged, e, [e] { FireEvent(e, "OnChange"); });
        return e;
    };
    TqsClass* edit = define("TEdit", winControl, makeEdit);
    TqsClass* maskEdit = define("TMaskEdit", edit, makeEdit);
    auto lineEdit = [](Ctx& c) { return Self<QLineEdit>(c); };
    // Scripts write 0 for "no limit", while Qt's default limit is 32767. The two are mapped onto
    // each other, so a written 0 sets 32767 and reads back as 0.
    edit->DefineProperty(QStringLiteral("MaxLength"), tkInteger,
                         [lineEdit](Ctx& c) { const int m = lineEdit(c)->maxLength(); c.SetResult(integer(m >= 32767 ? 0 : m)); },
                         [lineEdit](Ctx& c) {
                             const int m = int(c.Value().ToInt());
                             lineEdit(c)->setMaxLength(m <= 0 ? 32767 : m);
                         });
    edit->DefineProperty(QStringLiteral("ReadOnly"), tkBoolean, [lineEdit](Ctx& c) { c.SetResult(TqsVariant(lineEdit(c)->isReadOnly())); },
                         [lineEdit](Ctx& c) { lineEdit(c)->setReadOnly(c.Value().ToBool()); });
    edit->DefineProperty(QStringLiteral("PasswordChar"), tkString,
                         [lineEdit](Ctx& c) {
                             c.SetResult(TqsVariant(lineEdit(c)->echoMode() == QLineEdit::Password ? QStringLiteral("*") : QString()));
                         },
                         [lineEdit](Ctx& c) {
                             // An empty string and the character with code 0 both switch hiding
                             // off. Another value switches it on, but the character itself is not
                             // kept and reads back as "*".
                             const QString s = c.Value().ToString();
                             lineEdit(c)->setEchoMode(s.isEmpty() || s == QString(QChar(0)) ? QLineEdit::Normal : QLineEdit::Password);
                         });
    // Inserting replaces the selected text, or adds at the cursor if nothing is selected.
    edit->DefineProperty(QStringLiteral("SelText"), tkString, [lineEdit](Ctx& c) { c.SetResult(TqsVariant(lineEdit(c)->selectedText())); },
                         [lineEdit](Ctx& c) { lineEdit(c)->insert(c.Value().ToString()); });
    edit->DefineMethod(QStringLiteral("SelectAll"), 0, tkNone, nullptr, [lineEdit](Ctx& c) { lineEdit(c)->selectAll(); });
    edit->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [lineEdit](Ctx& c) { lineEdit(c)->clear(); });
    DefineEvent(edit, "OnChange");
    maskEdit->DefineProperty(QStringLiteral("EditMask"), tkString,
                             [](Ctx& c) { c.SetResult(TqsVariant(Self<QLineEdit>(c)->property("qsEditMask").toString())); },
                             [](Ctx& c) {
                                 QLineEdit* e = Self<QLineEdit>(c);
                                 // The script's mask is kept beside the translated one, because
                                 // the translation loses parts of it and could not be turned back
                                 // for the getter.
                                 e->setProperty("qsEditMask", c.Value().ToString());
                                 e->setInputMask(ScriptEditMaskToQt(c.Value().ToString()));
                             });
    // Reads the text as displayed, with the mask's fixed characters and blanks.
    maskEdit->DefineProperty(QStringLiteral("EditText"), tkString,
                             [](Ctx& c) { c.SetResult(TqsVariant(Self<QLineEdit>(c)->displayText())); },
                             [](Ctx& c) { Self<QLineEdit>(c)->setText(c.Value().ToString()); });
    maskEdit->DefineMethod(QStringLiteral("ValidateEdit"), 0, tkNone, nullptr, [](Ctx& c) {
        // With a mask set, input is not acceptable while a required position is blank; the script
        // then gets an EDBEditError it can catch.
        if (!Self<QLineEdit>(c)->hasAcceptableInput())
            throw EqsError(QStringLiteral("Invalid input value"), QStringLiteral("EDBEditError"));
    });

    // ---- TMemo
    TqsClass* memo = define("TMemo", winControl, [](QWidget* o) {
        auto* m = new QPlainTextEdit(o);
        m->resize(185, 89);
        // Line changes made through Lines rewrite the memo's text, so they come through this
        // signal and run OnChange too.
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [m] { FireEvent(m, "OnChange"); });
        return m;
    });
    itemsProperty(memo, "Lines");
    memo->DefineProperty(QStringLiteral("ReadOnly"), tkBoolean,
                         [](Ctx& c) { c.SetResult(TqsVariant(Self<QPlainTextEdit>(c)->isReadOnly())); },
                         [](Ctx& c) { Self<QPlainTextEdit>(c)->setReadOnly(c.Value().ToBool()); });
    memo->DefineProperty(
        QStringLiteral("WordWrap"), tkBoolean,
        [](Ctx& c) { c.SetResult(TqsVariant(Self<QPlainTextEdit>(c)->lineWrapMode() != QPlainTextEdit::NoWrap)); },
        [](Ctx& c) {
            Self<QPlainTextEdit>(c)->setLineWrapMode(c.Value().ToBool() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        });
    // Accepted without effect and read back as 0.
    memo->DefineProperty(QStringLiteral("ScrollBars"), tkInteger, [](Ctx& c) { c.SetResult(integer(0)); }, [](Ctx&) {});
    memo->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [](Ctx& c) { Self<QPlainTextEdit>(c)->clear(); });
    DefineEvent(memo, "OnChange");

    // ---- TButton, TBitBtn, TSpeedButton
    TqsClass* button = define("TButton", winControl, makePushButton);
    // Shared by TButton and TSpeedButton, which have no common script class below TControl. The
    // result is stored on the button for buttonClicked to read, and Click goes through the same Qt
    // signal as the mouse, so it sets the form's result and runs OnClick as well.
    auto modalResultProperty = [](TqsClass* AClass) {
        AClass->DefineProperty(QStringLiteral("ModalResult"), tkInteger,
                               [](Ctx& c) { c.SetResult(integer(Self<QAbstractButton>(c)->property("qsModalResult").toInt())); },
                               [](Ctx& c) { Self<QAbstractButton>(c)->setProperty("qsModalResult", int(c.Value().ToInt())); });
        AClass->DefineMethod(QStringLiteral("Click"), 0, tkNone, nullptr, [](Ctx& c) { Self<QAbstractButton>(c)->click(); });
    };
    modalResultProperty(button);
    button->DefineProperty(QStringLiteral("Default"), tkBoolean,
                           [](Ctx& c) { c.SetResult(TqsVariant(Self<QPushButton>(c)->isDefault())); },
                           [](Ctx& c) { Self<QPushButton>(c)->setDefault(c.Value().ToBool()); });
    // The flag is merely stored on the button here; setting it does not change how Qt treats the
    // button.
    button->DefineProperty(QStringLiteral("Cancel"), tkBoolean,
                           [](Ctx& c) { c.SetResult(TqsVariant(Self<QPushButton>(c)->property("qsCancel").toBool())); },
                           [](Ctx& c) { Self<QPushButton>(c)->setProperty("qsCancel", c.Value().ToBool()); });
    TqsClass* bitBtn = define("TBitBtn", button, makePushButton);
    bitBtn->DefineProperty(QStringLiteral("Kind"), tkInteger,
                           [](Ctx& c) { c.SetResult(integer(Self<QPushButton>(c)->property("qsKind").toInt())); },
                           [](Ctx& c) {
                               QPushButton* b = Self<QPushButton>(c);
                               // The clamp bounds the index into the two tables. Kind 4 sets the
                               // caption "&Yes" and the result 6.
                               const int k = std::clamp(int(c.Value().ToInt()), 0, 10);
                               b->setProperty("qsKind", k);
                               // Kind 0, custom, keeps the present caption and result. Other kinds
                               // overwrite both, so a script that wants its own caption has to set
                               // it after Kind.
                               if (k == 0)
                                   return;
                               b->setText(QLatin1String(cBitBtnCaptions[k]));
                               b->setProperty("qsModalResult", cBitBtnResults[k]);
                               if (k == 1)
                                   b->setDefault(true);
                           });
    // Accepted without effect, so that scripts which set them still run; reading gives an empty
    // variant.
    for (const char* n : {"Glyph", "NumGlyphs", "Layout", "Spacing", "Margin"})
        bitBtn->DefineProperty(QLatin1String(n), tkVariant, [](Ctx& c) { c.SetResult(TqsVariant()); }, [](Ctx&) {});
    TqsClass* speedButton = define("TSpeedButton", control, [](QWidget* o) {
        auto* b = new QToolButton(o);
        b->resize(23, 22);
        QObject::connect(b, &QAbstractButton::clicked, b, [b] { buttonClicked(b); });
        return b;
    });
    modalResultProperty(speedButton);
    speedButton->DefineProperty(QStringLiteral("Flat"), tkBoolean, [](Ctx& c) { c.SetResult(TqsVariant(Self<QToolButton>(c)->autoRaise())); },
                                [](Ctx& c) { Self<QToolButton>(c)->setAutoRaise(c.Value().ToBool()); });
    speedButton->DefineProperty(QStringLiteral("GroupIndex"), tkInteger,
                                [](Ctx& c) { c.SetResult(integer(Self<QToolButton>(c)->property("qsGroupIndex").toInt())); },
                                [](Ctx& c) {
                                    // A number other than 0 makes the button stay down when
                                    // clicked and pops up its exclusive neighbours; 0 makes it an
                                    // ordinary button again.
                                    QToolButton* b = Self<QToolButton>(c);
                                    b->setProperty("qsGroupIndex", int(c.Value().ToInt()));
                                    b->setCheckable(c.Value().ToInt() != 0);
                                    b->setAutoExclusive(c.Value().ToInt() != 0);
                                });
    speedButton->DefineProperty(QStringLiteral("Down"), tkBoolean, [](Ctx& c) { c.SetResult(TqsVariant(Self<QToolButton>(c)->isChecked())); },
                                [](Ctx& c) {
                                    QToolButton* b = Self<QToolButton>(c);
                                    // Qt ignores setChecked on a button that is not checkable, so
                                    // this has to come first.
                                    b->setCheckable(true);
                                    b->setChecked(c.Value().ToBool());
                                });
    speedButton->DefineProperty(QStringLiteral("AllowAllUp"), tkBoolean, [](Ctx& c) { c.SetResult(TqsVariant(false)); }, [](Ctx&) {});

    // ---- TCheckBox, TRadioButton
    TqsClass* checkBox = define("TCheckBox", winControl, [](QWidget* o) {
        auto* b = new QCheckBox(o);
        b->resize(97, 17);
        // stateChanged follows changes from code too, so assigning Checked runs OnClick if the
        // state really changes.
        QObject::connect(b, &QCheckBox::stateChanged, b, [b] { FireEvent(b, "OnClick"); });
        return b;
    });
    checkBox->DefineProperty(QStringLiteral("Checked"), tkBoolean,
                             [](Ctx& c) { c.SetResult(TqsVariant(Self<QCheckBox>(c)->checkState() == Qt::Checked)); },
                             [](Ctx& c) { Self<QCheckBox>(c)->setCheckState(c.Value().ToBool() ? Qt::Checked : Qt::Unchecked); });
    checkBox->DefineProperty(
        QStringLiteral("State"), tkInteger,
        [](Ctx& c) {
            // The numbers are those of cbUnchecked, cbChecked and cbGrayed: 0, 1 and 2.
            const Qt::CheckState s = Self<QCheckBox>(c)->checkState();
            c.SetResult(integer(s == Qt::Checked ? 1 : (s == Qt::PartiallyChecked ? 2 : 0)));
        },
        [](Ctx& c) {
            const int64_t s = c.Value().ToInt();
            QCheckBox* b = Self<QCheckBox>(c);
            // Graying a box switches its third state on, so AllowGrayed then reads True. Going
            // back to 0 or 1 does not switch it off again.
            if (s == 2)
                b->setTristate(true);
            b->setCheckState(s == 1 ? Qt::Checked : (s == 2 ? Qt::PartiallyChecked : Qt::Unchecked));
        });
    checkBox->DefineProperty(QStringLiteral("AllowGrayed"), tkBoolean,
                             [](Ctx& c) { c.SetResult(TqsVariant(Self<QCheckBox>(c)->isTristate())); },
                             [](Ctx& c) { Self<QCheckBox>(c)->setTristate(c.Value().ToBool()); });
    TqsClass* radio = define("TRadioButton", winControl, [](QWidget* o) {
        auto* b = new QRadioButton(o);
        b->resize(113, 17);
        // Choosing one radio button toggles two: the new one on and the old one off. Testing AOn
        // runs OnClick just for the one turned on.
        QObject::connect(b, &QRadioButton::toggled, b, [b](bool AOn) {
            if (AOn)
                FireEvent(b, "OnClick");
        });
        return b;
    });
    radio->DefineProperty(QStringLiteral("Checked"), tkBoolean,
                          [](Ctx& c) { c.SetResult(TqsVariant(Self<QRadioButton>(c)->isChecked())); },
                          [](Ctx& c) { Self<QRadioButton>(c)->setChecked(c.Value().ToBool()); });

    // ---- TComboBox, TColorBox, TListBox
    TqsClass* combo = define("TComboBox", winControl, [](QWidget* o) {
        auto* cb = new QComboBox(o);
        cb->resize(145, 21);
        // Editable is the script's style 0, csDropDown, the one a new box reports.
        cb->setEditable(true);
        // activated comes from the user's choice alone, while currentTextChanged also follows
        // typing and changes made by code that does not block signals.
        QObject::connect(cb, &QComboBox::activated, cb, [cb] { FireEvent(cb, "OnClick"); });
        QObject::connect(cb, &QComboBox::currentTextChanged, cb, [cb] { FireEvent(cb, "OnChange"); });
        return cb;
    });
    auto comboBox = [](Ctx& c) { return Self<QComboBox>(c); };
    itemsProperty(combo, "Items");
    combo->DefineProperty(QStringLiteral("ItemIndex"), tkInteger, [comboBox](Ctx& c) { c.SetResult(integer(comboBox(c)->currentIndex())); },
                          [comboBox](Ctx& c) {
                              QComboBox* cb = comboBox(c);
                              const int64_t i = c.Value().ToInt();
                              // -1 is valid and means no selection. The test comes before
                              // narrowing to int, so a large number raises the list error.
                              if (i < -1 || i >= cb->count())
                                  listIndexError(i);
                              // Selecting from a script stays silent.
                              const QSignalBlocker b(cb);
                              cb->setCurrentIndex(int(i));
                              // Text typed by the user can stand in the field while the index is
                              // already -1, and setting -1 again would not remove it, so it is
                              // emptied here.
                              if (i < 0 && cb->isEditable())
                                  cb->setEditText(QString());
                          });
    // The box knows just two kinds, editable or not. Styles 0 and 1 make it editable and others
    // fixed, so a written 3 reads back as 2.
    combo->DefineProperty(QStringLiteral("Style"), tkInteger,
                          [comboBox](Ctx& c) { c.SetResult(integer(comboBox(c)->isEditable() ? 0 : 2)); },
                          [comboBox](Ctx& c) {
                              QComboBox* cb = comboBox(c);
                              const int64_t s = c.Value().ToInt();
                              cb->setEditable(s == 0 || s == 1);
                          });
    combo->DefineProperty(QStringLiteral("Sorted"), tkBoolean, [comboBox](Ctx& c) { c.SetResult(TqsVariant(comboBox(c)->property("qsSorted").toBool())); },
                          [comboBox](Ctx& c) {
                              QComboBox* cb = comboBox(c);
                              cb->setProperty("qsSorted", c.Value().ToBool());
                              // The items are sorted at the moment the property is set to True;
                              // setting it to False leaves their order as it is.
                              if (c.Value().ToBool())
                                  cb->model()->sort(0);
                          });
    combo->DefineProperty(QStringLiteral("DropDownCount"), tkInteger,
                          [comboBox](Ctx& c) { c.SetResult(integer(comboBox(c)->maxVisibleItems())); },
                          [comboBox](Ctx& c) { comboBox(c)->setMaxVisibleItems(std::max(1, int(c.Value().ToInt()))); });
    DefineEvent(combo, "OnChange");
    TqsClass* colorBox = define("TColorBox", winControl, [](QWidget* o) {
        QComboBox* cb = makeColorBox(o);
        // Connected after makeColorBox has chosen Black, so that first selection does not run
        // OnChange.
        QObject::connect(cb, &QComboBox::currentIndexChanged, cb, [cb] { FireEvent(cb, "OnChange"); });
        return cb;
    });
    colorBox->DefineProperty(QStringLiteral("Selected"), tkInteger, [](Ctx& c) { c.SetResult(integer(ColorBoxColor(Self<QComboBox>(c)))); },
                             [](Ctx& c) { SetColorBoxColor(Self<QComboBox>(c), int32_t(c.Value().ToInt())); });
    // Signals are not blocked here, so a change of index runs OnChange, unlike a colour set
    // through Selected.
    colorBox->DefineProperty(QStringLiteral("ItemIndex"), tkInteger, [](Ctx& c) { c.SetResult(integer(Self<QComboBox>(c)->currentIndex())); },
                             [](Ctx& c) { Self<QComboBox>(c)->setCurrentIndex(int(c.Value().ToInt())); });
    itemsProperty(colorBox, "Items");
    DefineEvent(colorBox, "OnChange");
    TqsClass* listBox = define("TListBox", winControl, [](QWidget* o) {
        auto* l = new QListWidget(o);
        l->resize(121, 97);
        // The signal follows the current row, so moving with the arrow keys runs OnClick as well,
        // and clicking the row that is already current does not.
        QObject::connect(l, &QListWidget::currentRowChanged, l, [l] { FireEvent(l, "OnClick"); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l] { FireEvent(l, "OnDblClick"); });
        return l;
    });
    auto list = [](Ctx& c) { return Self<QListWidget>(c); };
    itemsProperty(listBox, "Items");
    listBox->DefineProperty(QStringLiteral("ItemIndex"), tkInteger, [list](Ctx& c) { c.SetResult(integer(list(c)->currentRow())); },
                            [list](Ctx& c) {
                                QListWidget* l = list(c);
                                const int64_t i = c.Value().ToInt();
                                if (i < -1 || i >= l->count())
                                    listIndexError(i);
                                const QSignalBlocker b(l);
                                // A multi-select box keeps its selection.
                                const bool multi = l->selectionMode() == QAbstractItemView::ExtendedSelection;
                                // With NoUpdate just the current row moves and the selected rows
                                // stay; with ClearAndSelect the new row becomes the sole
                                // selection.
                                l->setCurrentRow(int(i), multi ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
                                // In a single-select box index -1 has to leave nothing selected,
                                // so the selection is removed explicitly.
                                if (i < 0 && !multi)
                                    l->clearSelection();
                            });
    listBox->DefineProperty(QStringLiteral("MultiSelect"), tkBoolean,
                            [list](Ctx& c) { c.SetResult(TqsVariant(list(c)->selectionMode() == QAbstractItemView::ExtendedSelection)); },
                            [list](Ctx& c) {
                                list(c)->setSelectionMode(c.Value().ToBool() ? QAbstractItemView::ExtendedSelection
                                                                             : QAbstractItemView::SingleSelection);
                            });
    listBox->DefineProperty(
        QStringLiteral("Selected"), tkBoolean,
        [list](Ctx& c) {
            QListWidget* l = list(c);
            const int64_t i = c.Index(0).ToInt();
            // Must come before item(i), which gives null for a row that does not exist.
            if (i < 0 || i >= l->count())
                listIndexError(i);
            c.SetResult(TqsVariant(l->item(int(i))->isSelected()));
        },
        [list](Ctx& c) {
            QListWidget* l = list(c);
            const int64_t i = c.Index(0).ToInt();
            if (i < 0 || i >= l->count())
                listIndexError(i);
            l->item(int(i))->setSelected(c.Value().ToBool());
        },
        1);
    listBox->DefineProperty(QStringLiteral("SelCount"), tkInteger,
                            [list](Ctx& c) { c.SetResult(integer(list(c)->selectedItems().size())); }, nullptr);
    // Unlike a combo box's one-time sort, the list widget keeps its items in order while this is
    // on.
    listBox->DefineProperty(QStringLiteral("Sorted"), tkBoolean, [list](Ctx& c) { c.SetResult(TqsVariant(list(c)->isSortingEnabled())); },
                            [list](Ctx& c) { list(c)->setSortingEnabled(c.Value().ToBool()); });
    listBox->DefineMethod(QStringLiteral("Clear"), 0, tkNone, nullptr, [list](Ctx& c) { list(c)->clear(); });

    // ---- TGroupBox, TPanel, TBevel, TImage
    define("TGroupBox", winControl, [](QWidget* o) {
        auto* g = new QGroupBox(o);
        g->resize(185, 105);
        return g;
    });
    TqsClass* panel = define("TPanel", winControl, [](QWidget* o) {
        auto* p = new TScriptPanel(o);
        p->resize(185, 41);
        return p;
    });
    // These panel settings are taken without effect; the frame stays the raised one from
    // TScriptPanel's constructor.
    for (const char* n : {"BevelOuter", "BevelInner", "BevelWidth", "BorderWidth", "Alignment"})
        panel->DefineProperty(QLatin1String(n), tkVariant, [](Ctx& c) { c.SetResult(TqsVariant()); }, [](Ctx&) {});
    TqsClass* bevel = define("TBevel", control, [](QWidget* o) {
        auto* f = new QFrame(o);
        f->resize(50, 50);
        // Neither property is set yet, so a new bevel starts as a sunken box.
        applyBevel(f);
        return f;
    });
    bevel->DefineProperty(QStringLiteral("Shape"), tkInteger, [](Ctx& c) { c.SetResult(integer(Self<QFrame>(c)->property("qsShape").toInt())); },
                          [](Ctx& c) {
                              QFrame* f = Self<QFrame>(c);
                              // The script's number is stored as given and limited in applyBevel,
                              // so reading Shape returns what was written.
                              f->setProperty("qsShape", int(c.Value().ToInt()));
                              applyBevel(f);
                          });
    bevel->DefineProperty(QStringLiteral("Style"), tkInteger,
                          [](Ctx& c) { c.SetResult(integer(Self<QFrame>(c)->property("qsBevelStyle").toInt())); },
                          [](Ctx& c) {
                              QFrame* f = Self<QFrame>(c);
                              f->setProperty("qsBevelStyle", int(c.Value().ToInt()));
                              applyBevel(f);
                          });
    // TPicture has no object of its own. Its instance is the image's label, which is why its
    // methods can treat the instance as a QLabel.
    TqsClass* picture = E.DefineClass(QStringLiteral("TPicture"), object);
    TqsClass* image = define("TImage", control, [](QWidget* o) {
        auto* l = new QLabel(o);
        l->resize(105, 105);
        // Marks the label as an image, since TLabel is made from the same Qt class.
        l->setProperty("qsImage", true);
        return l;
    });
    image->DefineProperty(QStringLiteral("Picture"), tkObject, [picture](Ctx& c) { c.SetResult(TqsVariant(c.Instance(), picture)); },
                          nullptr, 0, picture);
    image->DefineProperty(QStringLiteral("Stretch"), tkBoolean, [](Ctx& c) { c.SetResult(TqsVariant(Self<QLabel>(c)->hasScaledContents())); },
                          [](Ctx& c) { Self<QLabel>(c)->setScaledContents(c.Value().ToBool()); });
    image->DefineProperty(QStringLiteral("Center"), tkBoolean,
                          [](Ctx& c) { c.SetResult(TqsVariant(bool(Self<QLabel>(c)->alignment() & Qt::AlignHCenter))); },
                          [](Ctx& c) {
                              Self<QLabel>(c)->setAlignment(c.Value().ToBool() ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
                          });
    for (const char* n : {"Proportional", "Transparent"})
        image->DefineProperty(QLatin1String(n), tkVariant, [](Ctx& c) { c.SetResult(TqsVariant()); }, [](Ctx&) {});
    auto pictureLabel = [](Ctx& c) { return Self<QLabel>(c); };
    picture->DefineMethod(QStringLiteral("LoadFromFile"), 1, tkNone, nullptr, [pictureLabel](Ctx& c) {
        QPixmap pm(c.ArgString(0));
        // Raised before the label is touched, so a file that cannot be read leaves the old picture
        // standing.
        if (pm.isNull())
            throw EqsError(QStringLiteral("Cannot open file \"%1\"").arg(c.ArgString(0)), QStringLiteral("EFOpenError"));
        pictureLabel(c)->setPixmap(pm);
    });
    // Serves both Assign and the Bitmap setter. The label gets its own pixmap made from the image,
    // so drawing on the bitmap later does not show until it is assigned again.
    auto assignBitmap = [pictureLabel](Ctx& c, const TqsVariant& AValue) {
        TScriptBitmap* b = ScriptBitmapOf(AValue);
        if (!b)
            throw EqsError(QStringLiteral("Cannot assign this value to a TPicture"), QStringLiteral("EConvertError"));
        pictureLabel(c)->setPixmap(QPixmap::fromImage(b->Image));
    };
    picture->DefineMethod(QStringLiteral("Assign"), 1, tkNone, nullptr, [assignBitmap](Ctx& c) { assignBitmap(c, c.Arg(0)); });
    // Can be set but reads as nil, as the label keeps a pixmap and no script bitmap.
    picture->DefineProperty(QStringLiteral("Bitmap"), tkObject, [](Ctx& c) { c.SetResult(TqsVariant(nullptr, nullptr)); },
                            [assignBitmap](Ctx& c) { assignBitmap(c, c.Value()); });
    // Without a picture the pixmap is null and its width 0.
    picture->DefineProperty(QStringLiteral("Width"), tkInteger, [pictureLabel](Ctx& c) { c.SetResult(integer(pictureLabel(c)->pixmap().width())); },
                            nullptr);
    picture->DefineProperty(QStringLiteral("Height"), tkInteger,
                            [pictureLabel](Ctx& c) { c.SetResult(integer(pictureLabel(c)->pixmap().height())); }, nullptr);
    // Ignored because the picture is the image control itself, which must outlive a script's Free
    // on it.
    for (const char* n : {"Free", "Destroy"})
        picture->DefineMethod(QLatin1String(n), 0, tkNone, nullptr, [](Ctx&) {});

    // ---- TPageControl, TTabSheet
    TqsClass* pageControl = define("TPageControl", winControl, [](QWidget* o) {
        auto* t = new QTabWidget(o);
        t->resize(289, 193);
        QObject::connect(t, &QTabWidget::currentChanged, t, [t] { FireEvent(t, "OnChange"); });
        return t;
    });
    // Starts as a plain widget and becomes a page when its PageControl is set.
    TqsClass* tabSheet = define("TTabSheet", winControl, [](QWidget* o) { return new QWidget(o); });
    auto tabs = [](Ctx& c) { return Self<QTabWidget>(c); };
    pageControl->DefineProperty(QStringLiteral("ActivePageIndex"), tkInteger, [tabs](Ctx& c) { c.SetResult(integer(tabs(c)->currentIndex())); },
                                [tabs](Ctx& c) { tabs(c)->setCurrentIndex(int(c.Value().ToInt())); });
    pageControl->DefineProperty(QStringLiteral("PageCount"), tkInteger, [tabs](Ctx& c) { c.SetResult(integer(tabs(c)->count())); }, nullptr);
    pageControl->DefineProperty(
        QStringLiteral("Pages"), tkObject,
        [tabs](Ctx& c) {
            QTabWidget* t = tabs(c);
            const int64_t i = c.Index(0).ToInt();
            // Checked here because widget(i) gives null for an index outside the pages.
            if (i < 0 || i >= t->count())
                listIndexError(i);
            c.SetResult(ObjectValue(c.Engine(), t->widget(int(i))));
        },
        nullptr, 1, tabSheet);
    pageControl->DefineProperty(QStringLiteral("ActivePage"), tkObject,
                                [tabs](Ctx& c) { c.SetResult(ObjectValue(c.Engine(), tabs(c)->currentWidget())); },
                                [tabs](Ctx& c) {
                                    // A nil or a value that is no widget is ignored, and the
                                    // active page stays.
                                    if (auto* w = qobject_cast<QWidget*>(ObjectOf(c.Value())))
                                        tabs(c)->setCurrentWidget(w);
                                },
                                0, tabSheet);
    DefineEvent(pageControl, "OnChange");
    tabSheet->DefineProperty(
        QStringLiteral("PageControl"), tkObject,
        [](Ctx& c) {
            QWidget* w = Self<QWidget>(c);
            // Climbs through the ancestors because a tab widget puts its pages into an inner
            // stack, so the direct parent of a page is not the tab widget. A sheet not yet on a
            // page control gives nil.
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (auto* t = qobject_cast<QTabWidget*>(p)) {
                    c.SetResult(ObjectValue(c.Engine(), t));
                    return;
                }
            c.SetResult(TqsVariant(nullptr, nullptr));
        },
        [](Ctx& c) {
            QWidget* sheet = Self<QWidget>(c);
            auto* t = qobject_cast<QTabWidget*>(ObjectOf(c.Value()));
            if (!t)
                throw EqsError(QStringLiteral("A page control is expected"));
            // Adding makes the sheet a child of the tab widget and takes its caption as it stands
            // at this moment, so the caption property has to be filled before for the tab to show
            // it.
            t->addTab(sheet, sheet->property("qsCaption").toString());
            sheet->setProperty("qsPlaced", true);
        },
        0, pageControl);
    tabSheet->DefineProperty(QStringLiteral("PageIndex"), tkInteger,
                             [](Ctx& c) {
                                 QWidget* w = Self<QWidget>(c);
                                 // The same climb as in PageControl; a sheet outside a page
                                 // control has index -1.
                                 for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                                     if (auto* t = qobject_cast<QTabWidget*>(p)) {
                                         c.SetResult(integer(t->indexOf(w)));
                                         return;
                                     }
                                 c.SetResult(integer(-1));
                             },
                             nullptr);

    // ---- TTrackBar, TProgressBar
    TqsClass* trackBar = define("TTrackBar", winControl, [](QWidget* o) {
        auto* s = new QSlider(Qt::Horizontal, o);
        s->resize(150, 45);
        s->setRange(0, 10);
        s->setTickPosition(QSlider::TicksBelow);
        QObject::connect(s, &QSlider::valueChanged, s, [s] { FireEvent(s, "OnChange"); });
        return s;
    });
    TqsClass* progressBar = define("TProgressBar", winControl, [](QWidget* o) {
        auto* p = new QProgressBar(o);
        p->resize(150, 17);
        p->setRange(0, 100);
        // A new progress bar has a value below its minimum, so Position would not read as 0
        // without this.
        p->setValue(0);
        p->setProperty("qsStep", 10);
        return p;
    });
    // Both classes get Min, Max and Position from one set of helpers. QSlider and QProgressBar
    // have no common base with a range, so a helper tries the slider first and takes the widget
    // for a progress bar otherwise; a third class in this loop would need its own branch.
    for (TqsClass* k : {trackBar, progressBar}) {
        auto minimum = [](QWidget* w) { auto* s = qobject_cast<QAbstractSlider*>(w); return s ? s->minimum() : qobject_cast<QProgressBar*>(w)->minimum(); };
        auto maximum = [](QWidget* w) { auto* s = qobject_cast<QAbstractSlider*>(w); return s ? s->maximum() : qobject_cast<QProgressBar*>(w)->maximum(); };
        auto value = [](QWidget* w) { auto* s = qobject_cast<QAbstractSlider*>(w); return s ? s->value() : qobject_cast<QProgressBar*>(w)->value(); };
        auto setRange = [](QWidget* w, int lo, int hi) {
            // The lower bound wins when the two cross. With 0 to 100, setting Min to 150 gives 150
            // to 150; with 10 to 100, setting Max to 5 gives 10 to 10.
            if (auto* s = qobject_cast<QAbstractSlider*>(w)) s->setRange(lo, std::max(lo, hi));
            else qobject_cast<QProgressBar*>(w)->setRange(lo, std::max(lo, hi));
        };
        auto setValue = [](QWidget* w, int v) {
            if (auto* s = qobject_cast<QAbstractSlider*>(w)) s->setValue(v);
            else {
                auto* p = qobject_cast<QProgressBar*>(w);
                // A progress bar ignores values outside its range, where a slider moves to the
                // nearest end. The clamp makes both behave alike.
                p->setValue(std::clamp(v, p->minimum(), p->maximum()));
            }
        };
        k->DefineProperty(QStringLiteral("Min"), tkInteger, [minimum](Ctx& c) { c.SetResult(integer(minimum(Self<QWidget>(c)))); },
                          [maximum, setRange](Ctx& c) { QWidget* w = Self<QWidget>(c); setRange(w, int(c.Value().ToInt()), maximum(w)); });
        k->DefineProperty(QStringLiteral("Max"), tkInteger, [maximum](Ctx& c) { c.SetResult(integer(maximum(Self<QWidget>(c)))); },
                          [minimum, setRange](Ctx& c) { QWidget* w = Self<QWidget>(c); setRange(w, minimum(w), int(c.Value().ToInt())); });
        k->DefineProperty(QStringLiteral("Position"), tkInteger, [value](Ctx& c) { c.SetResult(integer(value(Self<QWidget>(c)))); },
                          [setValue](Ctx& c) { setValue(Self<QWidget>(c), int(c.Value().ToInt())); });
    }
    trackBar->DefineProperty(QStringLiteral("Orientation"), tkInteger,
                             [](Ctx& c) { c.SetResult(integer(Self<QSlider>(c)->orientation() == Qt::Vertical ? 1 : 0)); },
                             [](Ctx& c) { Self<QSlider>(c)->setOrientation(c.Value().ToInt() == 1 ? Qt::Vertical : Qt::Horizontal); });
    trackBar->DefineProperty(QStringLiteral("Frequency"), tkInteger, [](Ctx& c) { c.SetResult(integer(Self<QSlider>(c)->tickInterval())); },
                             [](Ctx& c) { Self<QSlider>(c)->setTickInterval(int(c.Value().ToInt())); });
    DefineEvent(trackBar, "OnChange");
    progressBar->DefineProperty(QStringLiteral("Step"), tkInteger,
                                [](Ctx& c) { c.SetResult(integer(Self<QProgressBar>(c)->property("qsStep").toInt())); },
                                [](Ctx& c) { Self<QProgressBar>(c)->setProperty("qsStep", int(c.Value().ToInt())); });
    auto stepBy = [](QProgressBar* p, int d) {
        // Stepping past the end starts again at the minimum.
        int v = p->value() + d;
        // In a bar from 0 to 100, stepping 10 from 95 gives 105, which wraps to 5.
        if (v > p->maximum())
            v = p->minimum() + (v - p->maximum());
        // Needed for steps that wrapping does not cover: a negative step stops at the minimum, and
        // a step longer than the range stops at the maximum.
        p->setValue(std::clamp(v, p->minimum(), p->maximum()));
    };
    progressBar->DefineMethod(QStringLiteral("StepIt"), 0, tkNone, nullptr, [stepBy](Ctx& c) {
        QProgressBar* p = Self<QProgressBar>(c);
        stepBy(p, p->property("qsStep").toInt());
    });
    progressBar->DefineMethod(QStringLiteral("StepBy"), 1, tkNone, nullptr,
                              [stepBy](Ctx& c) { stepBy(Self<QProgressBar>(c), int(c.ArgInt(0))); });

    // ---- TStringGrid
    TqsClass* stringGrid = define("TStringGrid", winControl, [](QWidget* o) {
        auto* g = new QTableWidget(5, 5, o);
        g->resize(320, 120);
        // The script's grid has its fixed row and column among its cells, so Qt's separate headers
        // are hidden. They still exist, because they hold the column widths and row heights used
        // further down.
        g->horizontalHeader()->hide();
        g->verticalHeader()->hide();
        g->horizontalHeader()->setDefaultSectionSize(64);
        g->verticalHeader()->setDefaultSectionSize(24);
        // The fixed counts are kept as properties under the names that the FixedRows and FixedCols
        // getters build.
        g->setProperty("qsFixedRows", 1);
        g->setProperty("qsFixedCols", 1);
        // A table widget lets the user edit cells by default; with no options stored yet this
        // turns it off.
        applyGridOptions(g);
        QObject::connect(g, &QTableWidget::cellClicked, g, [g] { FireEvent(g, "OnClick"); });
        QObject::connect(g, &QTableWidget::cellDoubleClicked, g, [g] { FireEvent(g, "OnDblClick"); });
        return g;
    });
    // Scripts name the column first and Qt the row first: Cells[2, 0] becomes item(0, 2). Both
    // numbers are checked in 64 bits before being narrowed, and one outside the grid raises
    // EInvalidGridOperation.
    auto cellIndex = [](Ctx& c, QTableWidget* g, int& col, int& row) {
        const int64_t ci = c.Index(0).ToInt(), ri = c.Index(1).ToInt();
        if (ci < 0 || ri < 0 || ci >= g->columnCount() || ri >= g->rowCount())
            throw EqsError(QStringLiteral("Grid index out of range"), QStringLiteral("EInvalidGridOperation"));
        col = int(ci);
        row = int(ri);
    };
    stringGrid->DefineProperty(
        QStringLiteral("Cells"), tkString,
        [cellIndex](Ctx& c) {
            QTableWidget* g = grid(c);
            int col, row;
            cellIndex(c, g, col, row);
            // Cells have no item until something is written to them, so a null item reads as empty
            // text.
            const QTableWidgetItem* it = g->item(row, col);
            c.SetResult(TqsVariant(it ? it->text() : QString()));
        },
        [cellIndex](Ctx& c) {
            QTableWidget* g = grid(c);
            int col, row;
            cellIndex(c, g, col, row);
            // An existing item is reused and keeps its other settings; a new one belongs to the
            // table from setItem on.
            if (QTableWidgetItem* it = g->item(row, col))
                it->setText(c.Value().ToString());
            else
                g->setItem(row, col, new QTableWidgetItem(c.Value().ToString()));
        },
        2);
    // Columns, like rows below, stay at one or more, and the upper limits keep a mistaken number
    // from asking for a huge table. Shrinking discards the cells beyond the new edge.
    stringGrid->DefineProperty(QStringLiteral("ColCount"), tkInteger, [](Ctx& c) { c.SetResult(integer(grid(c)->columnCount())); },
                               [](Ctx& c) { grid(c)->setColumnCount(std::clamp(int(c.Value().ToInt()), 1, 100000)); });
    stringGrid->DefineProperty(QStringLiteral("RowCount"), tkInteger, [](Ctx& c) { c.SetResult(integer(grid(c)->rowCount())); },
                               [](Ctx& c) { grid(c)->setRowCount(std::clamp(int(c.Value().ToInt()), 1, 10000000)); });
    for (const char* n : {"FixedRows", "FixedCols"}) {
        // Builds "qsFixedRows" or "qsFixedCols". The lambdas hold their own copy because they run
        // long after this loop has ended.
        const QByteArray key = QByteArray("qs") + n;
        stringGrid->DefineProperty(QLatin1String(n), tkInteger, [key](Ctx& c) { c.SetResult(integer(grid(c)->property(key.constData()).toInt())); },
                                   [key](Ctx& c) { grid(c)->setProperty(key.constData(), int(std::max<int64_t>(0, c.Value().ToInt()))); });
    }
    // Changing the column keeps the current row. With no current cell the row is -1 and is taken
    // as 0, since a cell needs both. Row below works the same way.
    stringGrid->DefineProperty(QStringLiteral("Col"), tkInteger, [](Ctx& c) { c.SetResult(integer(grid(c)->currentColumn())); },
                               [](Ctx& c) { QTableWidget* g = grid(c); g->setCurrentCell(std::max(0, g->currentRow()), int(c.Value().ToInt())); });
    stringGrid->DefineProperty(QStringLiteral("Row"), tkInteger, [](Ctx& c) { c.SetResult(integer(grid(c)->currentRow())); },
                               [](Ctx& c) { QTableWidget* g = grid(c); g->setCurrentCell(int(c.Value().ToInt()), std::max(0, g->currentColumn())); });
    stringGrid->DefineProperty(QStringLiteral("DefaultColWidth"), tkInteger,
                               [](Ctx& c) { c.SetResult(integer(grid(c)->horizontalHeader()->defaultSectionSize())); },
                               [](Ctx& c) { grid(c)->horizontalHeader()->setDefaultSectionSize(int(c.Value().ToInt())); });
    stringGrid->DefineProperty(QStringLiteral("DefaultRowHeight"), tkInteger,
                               [](Ctx& c) { c.SetResult(integer(grid(c)->verticalHeader()->defaultSectionSize())); },
                               [](Ctx& c) { grid(c)->verticalHeader()->setDefaultSectionSize(int(c.Value().ToInt())); });
    stringGrid->DefineProperty(QStringLiteral("ColWidths"), tkInteger, [](Ctx& c) { c.SetResult(integer(grid(c)->columnWidth(int(c.Index(0).ToInt())))); },
                               [](Ctx& c) { grid(c)->setColumnWidth(int(c.Index(0).ToInt()), int(c.Value().ToInt())); }, 1);
    stringGrid->DefineProperty(QStringLiteral("RowHeights"), tkInteger, [](Ctx& c) { c.SetResult(integer(grid(c)->rowHeight(int(c.Index(0).ToInt())))); },
                               [](Ctx& c) { grid(c)->setRowHeight(int(c.Index(0).ToInt()), int(c.Value().ToInt())); }, 1);
    stringGrid->DefineProperty(QStringLiteral("Options"), tkVariant,
                               [](Ctx& c) { c.SetResult(TqsVariant::FromQVariant(grid(c)->property("qsOptions"))); },
                               [](Ctx& c) {
                                   QTableWidget* g = grid(c);
                                   // The value is stored in full so that the getter can return it,
                                   // and then applied; applyGridOptions reads the property, so
                                   // storing has to come first.
                                   g->setProperty("qsOptions", c.Value().ToQVariant());
                                   applyGridOptions(g);
                               });
}
