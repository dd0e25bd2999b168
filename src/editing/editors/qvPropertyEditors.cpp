/*
 * Creates the editor widget for a property's editor kind and gives hosts one way to work with
 * these otherwise unrelated widgets. CreatePropertyEditor picks the class and hands it a copy of
 * the settings; each editor's OnChanged handler then applies them to the widget. EditorProperties,
 * EditorValue and SetEditorValue reach settings and text by testing the widget's class, and
 * ConnectImmediatePost ties the matching signal to the host's posting. A new editor class
 * therefore has to fit the factory and these class tests alike.
 */
#include "editing/editors/qvPropertyEditors.h"

#include "base/qvIgnoreEvent.h"
#include "editing/editors/qvPathPopupEdit.h"
#include "editing/editors/qvTypePopupEdit.h"
#include "editing/editors/qvcxColorEdit.h"
#include "editing/editors/qvcxConnectionStringEdit.h"
#include "editing/editors/qvcxFileEdits.h"
#include "editing/editors/qvcxFormulaEdit.h"
#include "editing/editors/qvcxImageEdit.h"
#include "editing/editors/qvcxListEdit.h"
#include "editing/editors/qvcxPluginEdit.h"
#include "editing/editors/qvcxScriptEdit.h"
#include "editing/editors/qvcxTreeListEdit.h"
#include "model/qvNumberKinds.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>

namespace {
// Accepts "true" in any case or a number other than zero: " True ", "1" and "-1" are checked,
// while "0", "yes" and empty text are not.
bool IsCheckedText(const QString& AText)
{
    const QString t = AText.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && d != 0;
}
} // namespace

// ---- TqvcxComboBox ---------------------------------------------------------------------------

TqvcxComboBox::TqvcxComboBox(QWidget* AParent) : QComboBox(AParent)
{
    // Enter in an editable combo would otherwise add the typed text to the list.
    setInsertPolicy(NoInsert);
    FProperties.OnChanged = [this] { PropertiesChanged(); };
}

void TqvcxComboBox::PropertiesChanged()
{
    const TqvEditProperties& s = FProperties.Settings();
    // A fixed list takes only its items; an editable one any text.
    setEditable(!s.FixedList);
    // Only an editable combo has a line edit, so this must follow setEditable.
    if (QLineEdit* edit = lineEdit())
        edit->setReadOnly(s.ReadOnly);
    SetItems(s.Items);
}

void TqvcxComboBox::SetItems(const QStringList& AItems)
{
    QStringList current;
    for (int i = 0; i < count(); ++i)
        current << itemText(i);
    // An unchanged list is left alone, so a mere settings change does not rebuild it.
    if (current == AItems)
        return;
    const QString text = currentText();
    // Clearing and refilling change the current index; blocked signals keep that from looking like
    // a choice by the user.
    const QSignalBlocker block(this);
    clear();
    addItems(AItems);
    // The text from before the refill is put back. In a fixed list that no longer holds it,
    // findText gives -1 and nothing is selected, instead of the first item that addItems makes
    // current.
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

void TqvcxComboBox::RefillItems()
{
    TqvEditProperties& s = FProperties.Settings();
    // The handler gets this editor's own copy of the settings, so the items it fills in are read
    // from s.Items right after.
    if (s.OnPopup)
        s.OnPopup(&s);
    SetItems(s.Items);
}

void TqvcxComboBox::showPopup()
{
    // A fixed list has no line edit to make read-only, so the list itself must not open.
    if (FProperties.ReadOnly())
        return;
    RefillItems();
    QComboBox::showPopup();
}

// ---- TqvcxCheckBox, TqvcxTrackBar, TqvcxFontNameComboBox -------------------------------------

TqvcxCheckBox::TqvcxCheckBox(QWidget* AParent) : QCheckBox(AParent)
{
    FProperties.OnChanged = [this] {
        setEnabled(!FProperties.ReadOnly());
        ShowState();
    };
    // The caption is set again on each toggle as well as on each settings change.
    connect(this, &QCheckBox::toggled, this, [this] { ShowState(); });
}

void TqvcxCheckBox::ShowState()
{
    // Checked, unchecked or grayed, the text is the property's name.
    const TqvProperty* p = FProperties.qvProperty();
    setText(p ? p->GetName() : QString());
}

TqvcxTrackBar::TqvcxTrackBar(QWidget* AParent) : QSlider(Qt::Horizontal, AParent)
{
    FProperties.OnChanged = [this] {
        // The range and ticks of the slider property.
        if (const auto* p = dynamic_cast<const TqvSliderProperty*>(FProperties.qvProperty())) {
            // QSlider needs the smaller bound first, so a property with Min 10 and Max 0 gives the
            // range 0 to 10.
            setRange(std::min(p->Min(), p->Max()), std::max(p->Min(), p->Max()));
            setTickPosition(p->ShowTicks() ? TicksBelow : NoTicks);
            setTickInterval(p->TickFrequency());
        }
        setEnabled(!FProperties.ReadOnly());
    };
}

TqvcxFontNameComboBox::TqvcxFontNameComboBox(QWidget* AParent) : QFontComboBox(AParent)
{
    FProperties.OnChanged = [this] { setEnabled(!FProperties.ReadOnly()); };
}

// ---- The factory ---------------------------------------------------------------------------

namespace {
// A new editor of class T with the settings and placement.
template <class T>
QWidget* NewEditor(TqvEditProperties* AProperties, QWidget* AParent, bool AInplace)
{
    auto* e = new T(AParent);
    // Checked at compile time: a class without SetInplace simply ignores the placement. Where it
    // exists it runs before SetProperties, so the editor knows its placement when the settings
    // arrive.
    if constexpr (requires { e->SetInplace(AInplace); })
        e->SetInplace(AInplace);
    e->SetProperties(*AProperties);
    return e;
}
} // namespace

// Null settings and ekPlain give null, so callers must test the result. The new widget belongs to
// AParent.
QWidget* CreatePropertyEditor(TqvEditProperties* AProperties, QWidget* AParent, bool AInplace)
{
    if (!AProperties)
        return nullptr;
    switch (AProperties->Kind) {
    case ekPlain:
        return nullptr;
    case ekFormulaEdit: {
        auto* e = new TqvcxFormulaEdit(AParent);
        e->SetInplace(AInplace);
        e->SetProperties(*AProperties);
        return e;
    }
    case ekMemoFormulaEdit: {
        auto* e = new TqvcxMemoFormulaEdit(AParent);
        e->SetInplace(AInplace);
        e->SetProperties(*AProperties);
        return e;
    }
    // The list and tree-list editors come from their own Create functions, which take the settings
    // and placement directly.
    case ekListEdit: return TqvcxListEdit::Create(*AProperties, AParent, AInplace);
    case ekTreeListEdit: return TqvcxTreeListEdit::Create(*AProperties, AParent, AInplace);
    case ekComboBox: {
        auto* e = new TqvcxComboBox(AParent);
        e->SetProperties(*AProperties);
        return e;
    }
    case ekCheckBox: {
        auto* e = new TqvcxCheckBox(AParent);
        e->SetProperties(*AProperties);
        return e;
    }
    case ekTrackBar: {
        auto* e = new TqvcxTrackBar(AParent);
        e->SetProperties(*AProperties);
        return e;
    }
    case ekFontNameCombo: {
        auto* e = new TqvcxFontNameComboBox(AParent);
        e->SetProperties(*AProperties);
        return e;
    }
    case ekColorEdit: return NewEditor<TqvcxColorEdit>(AProperties, AParent, AInplace);
    case ekPathPopup: return NewEditor<TqvPathPopupEdit>(AProperties, AParent, AInplace);
    case ekTypePopup: return NewEditor<TqvTypePopupEdit>(AProperties, AParent, AInplace);
    case ekImageEdit: return NewEditor<TqvcxImageEdit>(AProperties, AParent, AInplace);
    case ekFileEdit: return NewEditor<TqvcxFileEdit>(AProperties, AParent, AInplace);
    case ekFilenameEdit: return NewEditor<TqvcxFilenameEdit>(AProperties, AParent, AInplace);
    case ekFolderEdit: return NewEditor<TqvcxFolderEdit>(AProperties, AParent, AInplace);
    case ekScriptEdit: return NewEditor<TqvcxScriptEdit>(AProperties, AParent, AInplace);
    case ekConnectionStringEdit: return NewEditor<TqvcxConnectionStringEdit>(AProperties, AParent, AInplace);
    case ekExecutePluginEdit: return NewEditor<TqvcxExecutePluginEdit>(AProperties, AParent, AInplace);
    // A kind without a case of its own gets the general text editor rather than none.
    default: {
        auto* e = new TqvcxCustomEdit(AParent);
        e->SetInplace(AInplace);
        e->SetProperties(*AProperties);
        return e;
    }
    }
}

// The classes tested here share no base that offers ActiveProperties, so each is tried in turn.
// The pointer refers to settings inside the editor and is valid only as long as the editor lives;
// an unknown widget gives null.
TqvcxCustomEditProperties* EditorProperties(QWidget* AEditor)
{
    if (auto* e = qobject_cast<TqvcxCustomEdit*>(AEditor))
        return e->ActiveProperties();
    if (auto* e = qobject_cast<TqvcxCustomMemo*>(AEditor))
        return e->ActiveProperties();
    if (auto* e = qobject_cast<TqvcxComboBox*>(AEditor))
        return e->ActiveProperties();
    if (auto* e = qobject_cast<TqvcxCheckBox*>(AEditor))
        return e->ActiveProperties();
    if (auto* e = qobject_cast<TqvcxTrackBar*>(AEditor))
        return e->ActiveProperties();
    if (auto* e = qobject_cast<TqvcxFontNameComboBox*>(AEditor))
        return e->ActiveProperties();
    if (auto* e = qobject_cast<TqvcxColorEdit*>(AEditor))
        return e->ActiveProperties();
    if (auto* e = qobject_cast<TqvPathPopupEdit*>(AEditor))
        return e->ActiveProperties();
    if (auto* e = qobject_cast<TqvTypePopupEdit*>(AEditor))
        return e->ActiveProperties();
    return nullptr;
}

// The result is the text to store as the property's value: a ticked box gives "True", a slider at
// 7 gives "7", and an unknown widget gives a null string.
QString EditorValue(QWidget* AEditor)
{
    if (auto* e = qobject_cast<QLineEdit*>(AEditor))
        return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(AEditor))
        return e->toPlainText();
    if (auto* e = qobject_cast<QComboBox*>(AEditor))
        return e->currentText();
    if (auto* e = qobject_cast<QCheckBox*>(AEditor))
        return e->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    if (auto* e = qobject_cast<QSlider*>(AEditor))
        return QString::number(e->value());
    if (auto* e = qobject_cast<TqvColorEdit*>(AEditor))
        return e->EditValue();
    return QString();
}

void SetEditorValue(QWidget* AEditor, const QString& AText)
{
    // Filling the editor makes some widgets signal a change, a slider's valueChanged for one. The
    // guard covers the whole function so that loading a value is not posted back as an edit.
    TqvIgnoreEvents ignore;
    if (auto* e = qobject_cast<TqvColorEdit*>(AEditor)) {
        e->SetEditValue(AText);
    } else if (auto* e = qobject_cast<QLineEdit*>(AEditor)) {
        e->setText(AText);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(AEditor)) {
        e->setPlainText(AText);
    } else if (auto* c = qobject_cast<TqvcxComboBox*>(AEditor)) {
        // A fixed list shows only a listed value.
        if (c->isEditable())
            c->setEditText(AText);
        else
            c->setCurrentIndex(c->findText(AText, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    } else if (auto* e = qobject_cast<TqvTypePopupEdit*>(AEditor)) {
        e->setEditText(AText);
    } else if (auto* e = qobject_cast<QFontComboBox*>(AEditor)) {
        e->setCurrentFont(QFont(AText));
    } else if (auto* e = qobject_cast<QCheckBox*>(AEditor)) {
        e->setChecked(IsCheckedText(AText));
    } else if (auto* e = qobject_cast<QSlider*>(AEditor)) {
        bool ok = false;
        const double d = AText.trimmed().toDouble(&ok);
        // Text is rounded to the nearest step and QSlider then limits it to its range: with 0 to
        // 5, "2.6" gives 3 and "7.6" gives 8, held at 5. Text that is no number gives the minimum.
        e->setValue(ok ? int(std::lround(d)) : e->minimum());
    }
}

void ConnectImmediatePost(QWidget* AEditor, QObject* AContext, std::function<void()> APost)
{
    TqvcxCustomEditProperties* settings = EditorProperties(AEditor);
    if (!settings)
        return;
    // ImmediatePost is read when the signal arrives, not when it is connected, so later settings
    // changes count. The captured pointer stays good because the editor is both its owner and the
    // sender.
    auto post = [settings, APost] {
        if (!bIgnoreEvent && settings->ImmediatePost())
            APost();
    };
    // Editors with a PostValue signal are connected to APost directly; TqvPathPopupEdit, for one,
    // tests ImmediatePost before emitting. The standard Qt signals below know nothing of that
    // setting and go through post. The combo's activated and the check box's clicked come only
    // from the user, but valueChanged also follows setValue, which is why post tests bIgnoreEvent.
    if (auto* e = qobject_cast<TqvcxCustomEdit*>(AEditor))
        QObject::connect(e, &TqvcxCustomEdit::PostValue, AContext, APost);
    else if (auto* e = qobject_cast<TqvcxCustomMemo*>(AEditor))
        QObject::connect(e, &TqvcxCustomMemo::PostValue, AContext, APost);
    else if (auto* e = qobject_cast<TqvcxColorEdit*>(AEditor))
        QObject::connect(e, &TqvcxColorEdit::PostValue, AContext, APost);
    else if (auto* e = qobject_cast<TqvPathPopupEdit*>(AEditor))
        QObject::connect(e, &TqvPathPopupEdit::PostValue, AContext, APost);
    else if (auto* e = qobject_cast<QComboBox*>(AEditor))
        QObject::connect(e, qOverload<int>(&QComboBox::activated), AContext, post);
    else if (auto* e = qobject_cast<QCheckBox*>(AEditor))
        QObject::connect(e, &QCheckBox::clicked, AContext, post);
    else if (auto* e = qobject_cast<QSlider*>(AEditor))
        QObject::connect(e, &QSlider::valueChanged, AContext, post);
}
