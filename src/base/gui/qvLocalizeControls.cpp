/*
 * Translates the texts of Qt controls in place. Each overload reads a control's current text,
 * passes it to rs with a text ID and the control's origin path, and writes the answer back; tool
 * tips go through hint instead. Lists of captions, such as radio buttons or column titles, are
 * looked up as one text with a line per entry. Controls with a Localize() method of their own are
 * left to translate themselves.
 */
#include "base/gui/qvLocalizeControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWizard>

namespace {
const QString cUnknownOrigin = QStringLiteral("an unknown origin");

// Tool tips are looked up with a fixed origin instead of the control's path.
QString hint(int HintID, const QString& AText) { return rs(HintID, AText, cUnknownOrigin, 0); }

bool hasLocalizeSlot(QWidget* AControl)
{
    // The meta-object knows only slots, signals and invokable methods, inherited ones included; a
    // plain C++ method named Localize is not found.
    return AControl->metaObject()->indexOfMethod("Localize()") >= 0;
}

// The lines of a text joined with line breaks, split back after lookup.
QStringList localizeLines(int AId, const QStringList& ALines, const QString& AOrigin)
{
    const QString text = rs(AId, ALines.join(QLatin1Char('\n')), AOrigin, 0);
    // Line breaks are brought to a single form first, otherwise a text with CR LF would leave a
    // stray CR at the end of each caption.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Empty pieces are kept, so an entry with no text still holds its place and the later ones
    // stay aligned.
    return t.split(QLatin1Char('\n'));
}
}

QString ControlOrigin(const QObject* AControl)
{
    // Built from the control outwards, each parent's name going in front: a button btnOk in a form
    // Form1 gives first "btnOk." and then "Form1.btnOk.", with the dot at the end. An object
    // without a name adds just a dot, and a null control gives an empty string.
    QString r;
    for (const QObject* o = AControl; o; o = o->parent())
        r = o->objectName() + QLatin1Char('.') + r;
    return r;
}

void LocalizeControl(QAction* AAction, int CaptionID, int HintID, TLocalizeModSet ModSet)
{
    if (!AAction)
        return;
    // An action without a tool tip of its own shows its text: setting the
    // unchanged text would pin the old caption.
    const QString tip = hint(HintID, AAction->toolTip());
    if (tip != AAction->toolTip())
        AAction->setToolTip(tip);
    AAction->setText(rs(CaptionID, AAction->text(), ControlOrigin(AAction), ModSet));
}

void LocalizeControl(QWidget* AControl, int CaptionID, int HintID, TLocalizeModSet ModSet)
{
    if (!AControl)
        return;
    // A control with its own Localize() does all the work; the IDs passed here are then unused and
    // its tool tip is not touched.
    if (hasLocalizeSlot(AControl)) {
        QMetaObject::invokeMethod(AControl, "Localize");
        return;
    }
    const QString origin = ControlOrigin(AControl);
    // The first matching type decides which property holds the caption: text, title or
    // placeholder. Any other widget falls through to its window title. A line edit gets its
    // placeholder translated, never what the user typed.
    if (auto* b = qobject_cast<QAbstractButton*>(AControl))
        b->setText(rs(CaptionID, b->text(), origin, ModSet));
    else if (auto* l = qobject_cast<QLabel*>(AControl))
        l->setText(rs(CaptionID, l->text(), origin, ModSet));
    else if (auto* g = qobject_cast<QGroupBox*>(AControl))
        g->setTitle(rs(CaptionID, g->title(), origin, ModSet));
    else if (auto* e = qobject_cast<QLineEdit*>(AControl))
        e->setPlaceholderText(rs(CaptionID, e->placeholderText(), origin, ModSet));
    else
        AControl->setWindowTitle(rs(CaptionID, AControl->windowTitle(), origin, ModSet));
    AControl->setToolTip(hint(HintID, AControl->toolTip()));
}

void LocalizeControl(QTreeWidget* ATree, int AColumn, int CaptionID)
{
    if (!ATree || !ATree->headerItem())
        return;
    QTreeWidgetItem* h = ATree->headerItem();
    h->setText(AColumn, rs(CaptionID, h->text(AColumn), ControlOrigin(ATree), 0));
}

void LocalizeControl(QTableWidget* ATable, int AColumn, int CaptionID)
{
    if (!ATable)
        return;
    // A column has no header item until one is set, so one is made here with an empty text; the
    // table takes ownership of it.
    QTableWidgetItem* h = ATable->horizontalHeaderItem(AColumn);
    if (!h) {
        h = new QTableWidgetItem();
        ATable->setHorizontalHeaderItem(AColumn, h);
    }
    h->setText(rs(CaptionID, h->text(), ControlOrigin(ATable), 0));
}

void LocalizeControl(QTabBar* ATabBar, int AIndex, int CaptionID)
{
    if (!ATabBar || AIndex < 0 || AIndex >= ATabBar->count())
        return;
    ATabBar->setTabText(AIndex, rs(CaptionID, ATabBar->tabText(AIndex), ControlOrigin(ATabBar), 0));
}

void LocalizeControl(QTreeWidgetItem* ANode, int CaptionID)
{
    // Tree nodes are not QObjects and have no parent chain of names, so the origin is empty.
    if (ANode)
        ANode->setText(0, rs(CaptionID, ANode->text(0), QString(), 0));
}

void LocalizeControl(QWizardPage* APage, int CaptionID, int TitleID, int HintID, int HeaderSubtitleID,
                     int HeaderTitleID, int SubtitleID)
{
    if (!APage)
        return;
    const QString origin = ControlOrigin(APage);
    APage->setWindowTitle(rs(CaptionID, APage->windowTitle(), origin, 0));
    // -1 stands for no header ID. With HeaderTitleID 12 and TitleID 7 the title is looked up under
    // 12; with HeaderTitleID -1 it is looked up under 7. The subtitle follows the same rule.
    APage->setTitle(rs(HeaderTitleID != -1 ? HeaderTitleID : TitleID, APage->title(), origin, 0));
    APage->setSubTitle(rs(HeaderSubtitleID != -1 ? HeaderSubtitleID : SubtitleID, APage->subTitle(), origin, 0));
    APage->setToolTip(hint(HintID, APage->toolTip()));
}

void LocalizeControl(QWizard* AWizard, int BackID, int CancelID, int HintID, int StartID, int NextID, int LastID,
                     int HelpID, int FinishID)
{
    if (!AWizard)
        return;
    const QString origin = ControlOrigin(AWizard);
    // QWizard has no start or last button, so the two custom buttons carry those captions.
    const struct
    {
        QWizard::WizardButton Button;
        int Id;
    } buttons[] = {{QWizard::BackButton, BackID},       {QWizard::CancelButton, CancelID},
                   {QWizard::FinishButton, FinishID},   {QWizard::HelpButton, HelpID},
                   {QWizard::CustomButton2, LastID},    {QWizard::NextButton, NextID},
                   {QWizard::CustomButton1, StartID}};
    for (const auto& b : buttons)
        AWizard->setButtonText(b.Button, rs(b.Id, AWizard->buttonText(b.Button), origin, 0));
    AWizard->setToolTip(hint(HintID, AWizard->toolTip()));
}

void LocalizeControl(QLabel* ALabel, QWidget* AEdit, int CaptionID, int HintID)
{
    if (ALabel)
        ALabel->setText(rs(CaptionID, ALabel->text(), ControlOrigin(ALabel), 0));
    // Without an explicit edit control the tool tip goes to the label's buddy, if it has one.
    QWidget* edit = AEdit ? AEdit : (ALabel ? ALabel->buddy() : nullptr);
    if (edit)
        edit->setToolTip(hint(HintID, edit->toolTip()));
}

void LocalizeControl(QGroupBox* AGroup, QButtonGroup* AButtons, int ItemsID, int CaptionID)
{
    // A null group gives an empty origin, so the buttons can still be translated without a group
    // box.
    const QString origin = ControlOrigin(AGroup);
    if (AButtons) {
        const QList<QAbstractButton*> buttons = AButtons->buttons();
        QStringList items;
        for (QAbstractButton* b : buttons)
            items << b->text();
        // The captions follow the order of the button group, so the lines of the translated text
        // must keep that order.
        const QStringList texts = localizeLines(ItemsID, items, origin);
        // A translation with fewer lines leaves the remaining buttons as they were; surplus lines
        // are ignored.
        for (qsizetype i = 0; i < buttons.size() && i < texts.size(); ++i)
            buttons[i]->setText(texts[i]);
    }
    if (AGroup)
        AGroup->setTitle(rs(CaptionID, AGroup->title(), origin, 0));
}

void LocalizeValueList(QTableWidget* ATable, int TitleCaptionID, int HintID)
{
    if (!ATable)
        return;
    QStringList titles;
    // A column without a header item adds an empty line, keeping line number and column number
    // equal.
    for (int c = 0; c < ATable->columnCount(); ++c)
        titles << (ATable->horizontalHeaderItem(c) ? ATable->horizontalHeaderItem(c)->text() : QString());
    const QStringList texts = localizeLines(TitleCaptionID, titles, ControlOrigin(ATable));
    for (int c = 0; c < ATable->columnCount() && c < texts.size(); ++c) {
        if (!ATable->horizontalHeaderItem(c))
            ATable->setHorizontalHeaderItem(c, new QTableWidgetItem());
        ATable->horizontalHeaderItem(c)->setText(texts[c]);
    }
    ATable->setToolTip(hint(HintID, ATable->toolTip()));
}

void LocalizeGridView(QAbstractItemView* AView, int NoDataID, int NewRowID, int FilterRowID)
{
    if (!AView)
        return;
    const QString origin = ControlOrigin(AView);
    const struct
    {
        const char* Name;
        int Id;
    } texts[] = {{"NoDataText", NoDataID}, {"NewRowText", NewRowID}, {"FilterRowText", FilterRowID}};
    // The texts are stored as properties on the view under these names. One not set before reads
    // as an empty string.
    for (const auto& t : texts)
        AView->setProperty(t.Name, rs(t.Id, AView->property(t.Name).toString(), origin, 0));
}

void LocalizeShowMeHow(QAbstractButton* AButton)
{
    if (!AButton)
        return;
    // The width is fixed to suit the caption: 99 pixels for EN, 134 for ES, in either letter case.
    // Other languages keep the present width.
    if (gsLanguageCode.compare(QLatin1String("EN"), Qt::CaseInsensitive) == 0)
        AButton->resize(99, AButton->height());
    else if (gsLanguageCode.compare(QLatin1String("ES"), Qt::CaseInsensitive) == 0)
        AButton->resize(134, AButton->height());
    AButton->setText(gsShowMeHow);
}
