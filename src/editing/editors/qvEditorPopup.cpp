/*
 * Lays out a popup frame around an editor's item view and routes its keys. The constructor stacks
 * a search row, an error line and a grip row, and SetView later slots the view in. After DropDown
 * has placed and focused the popup, keys from the search box, the view and the frame itself meet
 * in HandleKey; what it declines goes on to the widget that got the key. Two free helpers split
 * settings text into names and write picked values within a change group.
 */
#include "editing/editors/qvEditorPopup.h"

#include "base/qvActionLog.h"
#include "base/qvTypedCharacter.h"
#include "model/qvChangeGroups.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSizeGrip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

QStringList SettingLines(const QString& AText)
{
    QStringList out;
    // CR and LF each separate, so a CR LF pair leaves an empty part that is skipped: "a\r\n b
    // \n\nc" gives a, b and c. Order and duplicates are kept.
    for (const QString& line : AText.split(QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts)) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

void WriteListPick(TqvTreeObject* AOwner, const std::function<void()>& AWrite)
{
    if (!AOwner)
        return;
    const uint32_t group = NewChangeGroup(QStringLiteral("List Pick"));
    try {
        AWrite();
        // Posting sits inside the try as well, so a failure here also takes back what AWrite
        // changed.
        PostChanges();
    } catch (const std::exception& e) {
        CancelChangesTo(group);
        AddToActionLog(QStringLiteral("List Pick failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

TqvEditorPopup::TqvEditorPopup(QWidget* AEditor) : QFrame(AEditor, Qt::Popup), FEditor(AEditor)
{
    setObjectName(QStringLiteral("FPanel"));
    setFrameShape(QFrame::StyledPanel);
    resize(500, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);

    SearchPanel = new QWidget(this);
    SearchPanel->setObjectName(QStringLiteral("SearchPanel"));
    SearchPanel->setFixedHeight(30);
    auto* search = new QHBoxLayout(SearchPanel);
    search->setContentsMargins(5, 5, 5, 5);
    auto* label = new QLabel(QStringLiteral("Search:"), SearchPanel);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SearchEdit = new QLineEdit(SearchPanel);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    label->setBuddy(SearchEdit);
    search->addWidget(label);
    search->addWidget(SearchEdit, 1);
    layout->addWidget(SearchPanel);

    ErrorLabel = new QLabel(this);
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setWordWrap(true);
    ErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ErrorLabel->setStyleSheet(QStringLiteral("color: #b00000; padding: 4px;"));
    ErrorLabel->hide();
    layout->addWidget(ErrorLabel);

    auto* grip = new QSizeGrip(this);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    bottom->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(bottom);

    SearchEdit->installEventFilter(this);
}

void TqvEditorPopup::SetView(QAbstractItemView* AView)
{
    FView = AView;
    // The cast relies on the QVBoxLayout made in the constructor. It first holds three entries, so
    // count() - 1 is 2 and the view lands between the error line and the grip row; stretch 1 gives
    // it the spare height.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Above the size grip's line.
    layout->insertWidget(layout->count() - 1, AView, 1);
    AView->installEventFilter(this);
}

void TqvEditorPopup::ShowError(const QString& AText)
{
    ErrorLabel->setText(AText);
    ErrorLabel->setVisible(!AText.isEmpty());
}

QString TqvEditorPopup::ErrorText() const { return ErrorLabel->text(); }

void TqvEditorPopup::DropDown()
{
    QPoint pos = FEditor->mapToGlobal(QPoint(0, FEditor->height()));
    // Kept on the editor's screen: above the editor when there is no room below.
    if (const QScreen* screen = FEditor->screen()) {
        const QRect area = screen->availableGeometry();
        // With a 20 high editor at y 800, a popup 300 high and a screen area from 0 to 999, the
        // popup would run from 820 past 999, so it moves to 820 - 20 - 300 = 500. If it fits
        // neither way, it stays below.
        if (pos.y() + height() > area.bottom() && pos.y() - FEditor->height() - height() >= area.top())
            pos.setY(pos.y() - FEditor->height() - height());
        // The left edge is applied last, so it wins when the popup is wider than the screen.
        pos.setX(std::max(area.left(), std::min(pos.x(), area.right() - width())));
    }
    move(pos);
    show();
    raise();
    activateWindow();
    if (!SearchPanel->isHidden())
        SearchEdit->setFocus(Qt::PopupFocusReason);
    else if (FView)
        FView->setFocus(Qt::PopupFocusReason);
}

bool TqvEditorPopup::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The search box and the view both have this filter installed, so their keys are seen here
    // before they act on them.
    if (AEvent->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(AEvent)))
        return true;
    return QFrame::eventFilter(AWatched, AEvent);
}

void TqvEditorPopup::keyPressEvent(QKeyEvent* AEvent)
{
    if (!HandleKey(AEvent))
        QFrame::keyPressEvent(AEvent);
}

bool TqvEditorPopup::HandleKey(QKeyEvent* AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnEnter)
            OnEnter();
        return true;
    case Qt::Key_Escape:
        hide();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A focused view is left to move its own row; this branch serves the search box.
        if (FView && !FView->hasFocus()) {
            MoveRow(AEvent->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        return false;
    default:
        break;
    }
    // Typing starts a search while the search bar is shown.
    const QString text = AEvent->text();
    const bool printable = !TypedCharacter(AEvent).isNull();
    if (printable && !SearchPanel->isHidden() && !SearchEdit->hasFocus()) {
        // The key went to another widget, so moving the focus alone would lose the character; it
        // is inserted by hand.
        SearchEdit->setFocus(Qt::OtherFocusReason);
        SearchEdit->insert(text);
        return true;
    }
    return false;
}

// FView must be set, which HandleKey checks first. Without a current row, both directions start at
// the first row.
void TqvEditorPopup::MoveRow(int ADelta)
{
    QAbstractItemModel* model = FView->model();
    if (!model)
        return;
    const QModelIndex current = FView->currentIndex();
    QModelIndex next;
    if (auto* tree = qobject_cast<QTreeView*>(FView)) {
        if (!current.isValid())
            next = model->index(0, 0);
        else
            next = ADelta > 0 ? tree->indexBelow(current) : tree->indexAbove(current);
    } else {
        const int rows = model->rowCount();
        if (rows == 0)
            return;
        // Clamping stops at the ends: with 5 rows and row 4 current, Down gives min(5, 4) = 4. In
        // a tree the index past either end is invalid instead, and the current row stays.
        const int row = current.isValid() ? std::clamp(current.row() + ADelta, 0, rows - 1) : 0;
        next = model->index(row, 0);
    }
    if (next.isValid())
        FView->setCurrentIndex(next);
}
