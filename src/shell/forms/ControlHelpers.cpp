/*
 * Reads and changes stock Qt widgets from outside, through runtime casts, object names and data
 * attached to them. Menus and tabs carry a model object in the same way: its address is stored
 * together with its GUID, and the readers ask the object index before they touch the address. Both
 * paging functions run through one stepping loop that differs only in its direction.
 */
#include "shell/forms/ControlHelpers.h"

#include "model/qvObjects.h"
#include "model/qvTreeObjects.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// ---- Captions and searching ----------------------------------------------------

QString Caption(const QWidget* AControl)
{
    if (!AControl)
        return QString();
    // QAbstractButton covers push buttons, tool buttons, check boxes and radio buttons in one
    // test.
    if (auto* b = qobject_cast<const QAbstractButton*>(AControl))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(AControl))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(AControl))
        return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(AControl))
        return e->text();
    // A control of another class, such as a combo box, answers its window title, not the text it
    // displays.
    return AControl->windowTitle();
}

void SetCaption(QWidget* AControl, const QString& ACaption)
{
    if (!AControl)
        return;
    // The same classes as in Caption, so a text set here is the one read back there.
    if (auto* b = qobject_cast<QAbstractButton*>(AControl))
        b->setText(ACaption);
    else if (auto* l = qobject_cast<QLabel*>(AControl))
        l->setText(ACaption);
    else if (auto* g = qobject_cast<QGroupBox*>(AControl))
        g->setTitle(ACaption);
    else if (auto* e = qobject_cast<QLineEdit*>(AControl))
        e->setText(ACaption);
    else
        AControl->setWindowTitle(ACaption);
}

namespace {
QList<QWidget*> childWidgets(const QWidget* AParent)
{
    QList<QWidget*> r;
    // children() also lists layouts, actions and other objects that are no widgets; the test is
    // what makes the static_cast valid.
    for (QObject* o : AParent->children())
        if (o->isWidgetType())
            r.append(static_cast<QWidget*>(o));
    return r;
}
}

QWidget* FindControl(const QWidget* AParent, const QString& AName)
{
    if (!AParent)
        return nullptr;
    const QList<QWidget*> children = childWidgets(AParent);
    // The whole level is compared before the search goes deeper. If the first child holds an
    // "Edit1" and the second child is itself named "Edit1", the second child is returned.
    for (QWidget* c : children)
        if (c->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    for (QWidget* c : children)
        if (QWidget* found = FindControl(c, AName))
            return found;
    return nullptr;
}

void FindControls(const QWidget* AParent, const QString& AClassName, QList<QWidget*>& AList)
{
    if (!AParent)
        return;
    for (QWidget* c : childWidgets(AParent)) {
        // The exact class is compared, not its bases: asking for "QAbstractButton" does not find a
        // QPushButton. A class without Q_OBJECT reports the name of its nearest base that has it.
        if (QString::fromLatin1(c->metaObject()->className()).compare(AClassName, Qt::CaseInsensitive) == 0)
            AList.append(c);
        FindControls(c, AClassName, AList);
    }
}

// ---- Popup menus ---------------------------------------------------------------
// The menu keeps the object's address and GUID: the address is used only
// while the object index lists it and the GUID still matches, so a freed
// object (or a new one at its address) is never handed out.

void SetTagAsObject(QMenu* AMenu, TqvObject* AObject)
{
    if (!AMenu)
        return;
    // The address is kept as a number, so the menu neither owns the object nor keeps it alive. A
    // null object is stored as 0.
    AMenu->setProperty("qvTagObject", QVariant::fromValue(quintptr(AObject)));
    AMenu->setProperty("qvTagGUID", AObject ? AObject->GetGUID() : QString());
}

TqvObject* GetTagAsObject(const QMenu* AMenu)
{
    if (!AMenu)
        return nullptr;
    auto* o = reinterpret_cast<TqvObject*>(AMenu->property("qvTagObject").value<quintptr>());
    // A menu that was never tagged reads as 0 and ends here. The index test must stay ahead of
    // GetGUID, which would otherwise run on an object that may be freed.
    if (!o || !ObjectIndexListContains(o))
        return nullptr;
    return o->GetGUID() == AMenu->property("qvTagGUID").toString() ? o : nullptr;
}

QPoint PopupPoint(const QWidget* AControl, TqvPopupLocation ALocation)
{
    // The offsets are in the control's own coordinates: for a button 80 wide and 24 high,
    // plBottomLeft gives (0, 24), just under its lower edge. AControl must not be null here;
    // PopupAt tests it first.
    QPoint p(0, 0);
    switch (ALocation) {
    case plTopLeft: break;
    case plTopRight: p = QPoint(AControl->width(), 0); break;
    case plBottomLeft: p = QPoint(0, AControl->height()); break;
    case plBottomRight: p = QPoint(AControl->width(), AControl->height()); break;
    }
    return AControl->mapToGlobal(p);
}

// QMenu::popup returns at once, while the menu is still open, so the menu has to outlive the call.
void Popup(QMenu* AMenu, const QPoint& AScreenPoint)
{
    if (AMenu)
        AMenu->popup(AScreenPoint);
}

void PopupAt(QMenu* AMenu, const QWidget* AControl, TqvPopupLocation ALocation)
{
    if (AMenu && AControl)
        AMenu->popup(PopupPoint(AControl, ALocation));
}

// ---- Tabs ----------------------------------------------------------------------
namespace {
// Walks from ASheet in steps of 1 or -1 until a page qualifies. ASheet must be a page of AControl:
// coming back to its index is what ends a wrapping walk that finds no other visible tab.
QWidget* stepPage(const QTabWidget* AControl, const QWidget* ASheet, int AStep, bool AWrap, bool ACheckVisible)
{
    if (!AControl || AControl->count() == 0)
        return nullptr;
    const int n = AControl->count();
    // Decided before the wrap and visibility tests, so a single page is returned even with AWrap
    // off or its tab hidden.
    if (n == 1)
        return AControl->widget(0);
    const int start = AControl->indexOf(const_cast<QWidget*>(ASheet));
    int i = start;
    while (true) {
        i += AStep;
        if (i >= n || i < 0) {
            if (!AWrap)
                return nullptr;
            i = i >= n ? 0 : n - 1;
        }
        // With three pages, start 2 and step 1, i becomes 3 and wraps to 0; if tab 0 is hidden,
        // the walk goes on to 1. The start page is accepted without the visibility test.
        if (i == start || !ACheckVisible || AControl->isTabVisible(i))
            return AControl->widget(i);
    }
}
}

QWidget* GetNextPage(const QTabWidget* AControl, const QWidget* ASheet, bool AWrap, bool ACheckVisible)
{
    return stepPage(AControl, ASheet, 1, AWrap, ACheckVisible);
}

QWidget* GetPrevPage(const QTabWidget* AControl, const QWidget* ASheet, bool AWrap, bool ACheckVisible)
{
    return stepPage(AControl, ASheet, -1, AWrap, ACheckVisible);
}

QString TabCaptionForName(const QString& AName)
{
    // Qt takes a single "&" as a shortcut mark, so "R&D" becomes " R&&D " and is shown as R&D.
    QString name = AName;
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QLatin1Char(' ') + name + QLatin1Char(' ');
}

namespace {
TqvTreeObject* tabObject(const QTabBar* ATabs, int AIndex)
{
    // A tab without data gives an empty list, which the size test turns into null.
    const QVariantList data = ATabs->tabData(AIndex).toList();
    if (data.size() != 2)
        return nullptr;
    auto* o = reinterpret_cast<TqvTreeObject*>(data[0].value<quintptr>());
    if (!o || !ObjectIndexListContains(o) || o->GetGUID() != data[1].toString())
        return nullptr;
    return o;
}
}

int IndexOfData(const QTabBar* ATabs, const TqvTreeObject* AObject)
{
    if (!ATabs)
        return -1;
    // A null AObject matches the first tab that carries no live object, because tabObject answers
    // null for it.
    for (int i = 0; i < ATabs->count(); ++i)
        if (tabObject(ATabs, i) == AObject)
            return i;
    return -1;
}

TqvTreeObject* GetDataAsTreeObject(const QTabBar* ATabs, int AIndex)
{
    if (!ATabs || AIndex < 0 || AIndex >= ATabs->count())
        return nullptr;
    return tabObject(ATabs, AIndex);
}

void SetDataAsTreeObject(QTabBar* ATabs, int AIndex, TqvTreeObject* AObject)
{
    if (!ATabs || AIndex < 0 || AIndex >= ATabs->count())
        return;
    // tabObject expects exactly these two entries in this order, the address and then the GUID.
    ATabs->setTabData(AIndex, QVariantList{QVariant::fromValue(quintptr(AObject)),
                                           AObject ? AObject->GetGUID() : QString()});
    // The name is copied into the caption now; after a rename the caption has to be set again.
    ATabs->setTabText(AIndex, TabCaptionForName(AObject ? AObject->GetName() : QString()));
}

QVBoxLayout* AddLocationNameFields(QWidget* APage, const QString& ALocationCaption, const QString& ANameCaption,
                                   const QString& ALocationsName, TqvLocationNameFields& AFields)
{
    // The widgets belong to APage, which frees them; AFields only points to them and must not be
    // used after the page is gone.
    AFields.LocationLabel = new QLabel(ALocationCaption, APage);
    AFields.LocationLabel->setObjectName(QStringLiteral("lblLocation"));
    AFields.Locations = new QComboBox(APage);
    AFields.Locations->setObjectName(ALocationsName);
    AFields.Locations->setEditable(false);
    AFields.LocationLabel->setBuddy(AFields.Locations);
    AFields.NameLabel = new QLabel(ANameCaption, APage);
    AFields.NameLabel->setObjectName(QStringLiteral("lblName"));
    AFields.Name = new QLineEdit(APage);
    AFields.Name->setObjectName(QStringLiteral("Edit1"));
    AFields.NameLabel->setBuddy(AFields.Name);
    AFields.Ok = new QPushButton(QStringLiteral("OK"), APage);
    AFields.Ok->setObjectName(QStringLiteral("btnOk"));
    AFields.Ok->setDefault(true);
    AFields.Cancel = new QPushButton(QStringLiteral("Cancel"), APage);
    AFields.Cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AFields.Ok);
    buttons->addWidget(AFields.Cancel);
    // APage must not have a layout yet, since Qt does not replace an existing one.
    auto* layout = new QVBoxLayout(APage);
    layout->addWidget(AFields.LocationLabel);
    layout->addWidget(AFields.Locations);
    layout->addWidget(AFields.NameLabel);
    layout->addWidget(AFields.Name);
    // Takes up the spare height, so the buttons stay at the bottom of a taller page.
    layout->addStretch();
    layout->addLayout(buttons);
    return layout;
}
