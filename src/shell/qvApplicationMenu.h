#pragma once
// The main window's application button and its menu: the job commands down
// the left, the recent jobs in a pane on the right.
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QToolButton>

class QAction;
class QLabel;
class QListWidget;
class QVBoxLayout;

// The button at the ribbon's left: its glyph is drawn unscaled in the middle.
class TqvApplicationButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TqvApplicationButton(QWidget* AParent = nullptr);
    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& AGlyph);
    // Where the glyph is drawn, in the button's coordinates.
    QRect GlyphRect() const;
    QSize sizeHint() const override { return QSize(56, 50); }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QPixmap FGlyph;
};

class TqvApplicationMenu : public QFrame
{
    Q_OBJECT
public:
    explicit TqvApplicationMenu(QWidget* AParent = nullptr);
    // A command button in menu order; the menu closes before it runs.
    void AddCommand(QAction* AAction);
    QList<QAction*> Commands() const { return FCommands; }

    void SetRecentHeader(const QString& AText);
    QString RecentHeader() const;
    void ClearRecentJobs();
    // An entry showing AText whose hidden value is APath.
    void AddRecentJob(const QString& AText, const QString& APath);
    int RecentJobCount() const;
    QString RecentJobText(int AIndex) const;
    QString RecentJobPath(int AIndex) const;
    // Clicks the entry (as the user does).
    void ClickRecentJob(int AIndex);

    // Shows the menu with its top left corner at the global point.
    void Popup(const QPoint& AGlobalPos);

signals:
    void RecentJobClicked(const QString& APath);

private:
    QVBoxLayout* FCommandsLayout = nullptr;
    QLabel* FRecentHeader = nullptr;
    QListWidget* FRecentJobs = nullptr;
    QList<QAction*> FCommands;
};
