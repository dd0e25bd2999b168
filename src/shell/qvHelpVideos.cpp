/*
 * Turns a help tag or a video number into a button that opens the video. SetShowMeHowButtonVisible
 * keeps the number in a dynamic property of the button or, for several videos, of each action in a
 * menu it owns. A click goes to the one shared handler object, which reads the number back and
 * passes it through ExecuteVideo and VideoAddress to the player form. As this state lives on the
 * widgets, a button can be prepared again for another tag.
 */
#include "shell/qvHelpVideos.h"

#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "shell/forms/AboutForm.h"
#include "shell/forms/VorneTubePlayerForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QHash>
#include <QMenu>
#include <QVariant>

namespace {
const char* const cTagProperty = "ShowMeHowTag";
const char* const cAltProperty = "ShowMeHowAlt";
const char* const cWiredProperty = "ShowMeHowWired";
const char* const cMenuName = "ShowMeHowMenu";
const QString cShowMeHow = QStringLiteral("Show Me How");
// The fixed alternative video of the "ZuriZezir" tag.
const QString cAltVideo = QStringLiteral("qvAltIntro01");

// Nil without settings or without the object; the callers then see no videos, no number and debug
// off.
TqvTreeObject* showMeHowObject()
{
    TqvSettings* s = Settings();
    return s ? s->Items()->ByName(cShowMeHow) : nullptr;
}

bool debugOn()
{
    TqvTreeObject* o = showMeHowObject();
    TqvProperty* p = o ? o->Properties()->ByName(QStringLiteral("Debug")) : nullptr;
    return p && p->ResultAsBoolean(false);
}

// One entry of a tag's list: the property's name becomes the menu text, its value the video
// number.
struct TVideo
{
    QString Name;
    int Number;
};

// The "Videos" properties of the tag's own object, in order.
QList<TVideo> tagVideos(const QString& ATag)
{
    QList<TVideo> r;
    TqvTreeObject* o = showMeHowObject();
    TqvTreeObject* tag = o ? o->Items()->ByName(ATag) : nullptr;
    if (!tag)
        return r;
    TqvPropertyList* props = tag->Properties();
    for (int i = 0; i < props->Count(); ++i) {
        TqvProperty* p = props->GetProperty(i);
        // The fallback -1 is the number ExecuteVideo ignores.
        if (p->Group().compare(QLatin1String("Videos"), Qt::CaseInsensitive) == 0)
            r.append({p->GetName(), p->ResultAsInteger(-1)});
    }
    return r;
}

// Connects the button once, however often it is prepared; a second connection would play the video
// twice per click. The flag is set before the early return and read at click time, so preparing
// the button again can still switch between the normal and the alternative video.
void wire(QAbstractButton* AButton, bool AAlt)
{
    AButton->setProperty(cAltProperty, AAlt);
    if (AButton->property(cWiredProperty).toBool())
        return;
    AButton->setProperty(cWiredProperty, true);
    QObject::connect(AButton, &QAbstractButton::clicked, ShowMeHowButtonClick(), [AButton] {
        if (AButton->property(cAltProperty).toBool())
            ShowMeHowButtonClick()->OnAltClick(AButton);
        else
            ShowMeHowButtonClick()->OnClick(AButton);
    });
}

// Deleting nil does nothing, so a button without a menu needs no check.
void removeMenu(QAbstractButton* AButton) { delete ShowMeHowMenu(AButton); }
}

// The video service's identifiers by video number. Several numbers share
// one video (98, 101, 110, 129; 104, 121; 111, 117, 122).
QString VideoServiceID(int AVideoID)
{
    // Built on the first call and kept. Each group is spread into single keys, so 104 and 121
    // become two entries with the same identifier.
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        const struct
        {
            QList<int> Numbers;
            const char* ID;
        } entries[] = {
            {{92}, "qvTakeoff101"},          {{94}, "qvPlanPages1"},  {{95}, "qvScaleSet01"},
            {{97}, "qvAreaItems1"},          {{98, 101, 110, 129}, "qvTemplate01"},
            {{102}, "qvLinearIt01"},         {{103}, "qvCountItem1"}, {{104, 121}, "qvSections01"},
            {{106}, "qvCutOuts001"},         {{107}, "qvLayers0001"}, {{108}, "qvAnnotate01"},
            {{111, 117, 122}, "qvEstimate01"}, {{112}, "qvReports001"}, {{113}, "qvExport0001"},
            {{114}, "qvPrinting01"},         {{115}, "qvJobSetup01"}, {{116}, "qvBidItems01"},
            {{118}, "qvAssembly01"},         {{119}, "qvFormulas01"}, {{120}, "qvTypes00001"},
            {{123}, "qvAutoCount1"},         {{124}, "qvPlanRoom01"}, {{125}, "qvOnline0001"},
            {{126}, "qvScripts001"},         {{128}, "qvPlugins001"}, {{133}, "qvOverlay001"},
            {{138}, "qvBackup0001"},         {{139}, "qvArchive001"}, {{140}, "qvSettings01"},
            {{141}, "qvShortcut01"},
        };
        for (const auto& e : entries)
            for (int n : e.Numbers)
                t.insert(n, QString::fromLatin1(e.ID));
        return t;
    }();
    return table.value(AVideoID);
}

QUrl VideoAddress(int AVideoID)
{
    // For example, 92 is in the table and plays "qvTakeoff101" from the video service, while 93 is
    // not and opens the maker's page with VID=93. The identifier is appended directly, so a
    // configured service address must end with its separator.
    const QString id = VideoServiceID(AVideoID);
    if (!id.isEmpty())
        return QUrl(SettingText(QStringLiteral("VIDEOSERVICEADDRESS"),
                                QStringLiteral("https://video.quarvelle.example/embed/")) +
                    id);
    return QUrl(MakerWebAddress() + QStringLiteral("/vornetube/player/VorneTubePlayer2.swf?VID=") +
                QString::number(AVideoID));
}

int GetVideoID(const QString& ATag)
{
    // Reads a property of the "Show Me How" object itself, whereas tagVideos looks in the child
    // object named after the tag.
    TqvTreeObject* o = showMeHowObject();
    TqvProperty* p = o ? o->Properties()->ByName(ATag) : nullptr;
    return p ? p->ResultAsInteger(-1) : -1;
}

void ExecuteVideo(int AVideoID)
{
    // Only -1 stops here; 0 and other numbers outside the table go on to the maker's page.
    if (AVideoID == -1)
        return;
    TVorneTubePlayerForm::Execute(VideoAddress(AVideoID));
}

int ShowMeHowTag(const QObject* AObject)
{
    const QVariant v = AObject ? AObject->property(cTagProperty) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

QMenu* ShowMeHowMenu(const QAbstractButton* AButton)
{
    // The name and the direct-child search keep other menus of the button from being taken for
    // this one.
    return AButton ? AButton->findChild<QMenu*>(QString::fromLatin1(cMenuName), Qt::FindDirectChildrenOnly) : nullptr;
}

void SetShowMeHowButtonVisible(QAbstractButton* AButton, const QString& ATag)
{
    if (!AButton)
        return;
    // This tag needs no settings: the button is always shown, and its clicks go to OnAltClick,
    // which ignores the stored number.
    if (ATag == QLatin1String("ZuriZezir")) {
        wire(AButton, true);
        AButton->setVisible(true);
        return;
    }
    wire(AButton, false);
    // Clears the number of an earlier call. A button shown only because debug is on, with no
    // videos, then plays nothing.
    AButton->setProperty(cTagProperty, -1);
    const bool debug = debugOn();
    const QList<TVideo> list = tagVideos(ATag);
    const bool visible = !list.isEmpty() || debug;
    AButton->setVisible(visible);
    if (!visible)
        return;
    AButton->setToolTip(QString());
    QString hint = ATag;
    // A menu left from an earlier call has to go, because OnClick prefers a menu to the button's
    // own number.
    if (list.size() <= 1) {
        removeMenu(AButton);
        if (list.size() == 1) {
            AButton->setProperty(cTagProperty, list[0].Number);
            hint = ATag + QLatin1Char('\n') + QString::number(list[0].Number);
        }
    } else {
        QMenu* menu = ShowMeHowMenu(AButton);
        if (!menu) {
            menu = new QMenu(AButton);
            menu->setObjectName(QString::fromLatin1(cMenuName));
        }
        // The menu is reused; clearing it deletes its old actions and with them their connections.
        menu->clear();
        for (const TVideo& v : list) {
            // Debug adds the number to the entry, such as "Intro 92" for a video named "Intro".
            QAction* item = menu->addAction(debug ? v.Name + QLatin1Char(' ') + QString::number(v.Number) : v.Name);
            item->setProperty(cTagProperty, v.Number);
            QObject::connect(item, &QAction::triggered, ShowMeHowButtonClick(),
                             [item] { ShowMeHowButtonClick()->OnClick(item); });
        }
    }
    if (debug)
        AButton->setToolTip(hint);
}

// Takes the number as given, without looking up a tag. Numbers of 0 and below hide the button
// unless debug is on, which shows it with the number as its tooltip.
void SetShowMeHowButtonVisible(QAbstractButton* AButton, int AVideoID)
{
    if (!AButton)
        return;
    wire(AButton, false);
    AButton->setVisible(AVideoID > 0);
    AButton->setProperty(cTagProperty, AVideoID);
    if (showMeHowObject() && debugOn()) {
        AButton->setVisible(true);
        AButton->setToolTip(QLatin1Char('\n') + QString::number(AVideoID));
    } else {
        AButton->setToolTip(QString());
    }
}

void TShowMeHowButtonClick::OnClick(QObject* ASender)
{
    if (auto* button = qobject_cast<QAbstractButton*>(ASender)) {
        if (QMenu* menu = ShowMeHowMenu(button)) {
            // popup returns at once; the chosen item later arrives here as a sender of its own,
            // with its own number.
            menu->popup(button->mapToGlobal(button->rect().bottomLeft()));
            return;
        }
        ExecuteVideo(ShowMeHowTag(button));
        return;
    }
    if (auto* item = qobject_cast<QAction*>(ASender))
        ExecuteVideo(ShowMeHowTag(item));
}

void TShowMeHowButtonClick::OnAltClick(QObject*)
{
    TVorneTubePlayerForm::Execute(QUrl(
        SettingText(QStringLiteral("VIDEOSERVICEADDRESS"), QStringLiteral("https://video.quarvelle.example/embed/")) +
        cAltVideo));
}

TShowMeHowButtonClick* ShowMeHowButtonClick()
{
    // Created on the first call. The connections made here use it as their context object, so it
    // has to outlive the buttons.
    static TShowMeHowButtonClick instance;
    return &instance;
}
