/*
 * Runs a plugin's script from an edit button and takes over what it returns. PropertiesChanged
 * captions the button from the edited property; ExecutePlugin finds the plugin below the Plugins
 * folder, executes its script and writes a non-empty result first to the property and then to the
 * editor.
 */
#include "editing/editors/qvcxPluginEdit.h"

#include "base/qvCommaText.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvScriptProperty.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QPainter>

namespace {
// A button picture holding a caption.
QIcon CaptionIcon(const QString& ACaption, const QFont& AFont)
{
    const QFontMetrics metrics(AFont);
    // The picture is 8 pixels wider than the text: a caption 40 pixels wide gives 48 x 16.
    QPixmap pixmap(metrics.horizontalAdvance(ACaption) + 8, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(AFont);
    p.drawText(pixmap.rect(), Qt::AlignCenter, ACaption);
    return QIcon(pixmap);
}
} // namespace

QStringList PluginParameters(const QString& AText)
{
    // For example, 'a,b', c gives two parameters: a,b and c with its leading blank.
    return FromDelimitedText(AText, QLatin1Char(','), QLatin1Char('\''), true);
}

TqvcxExecutePluginEdit::TqvcxExecutePluginEdit(QWidget* AParent) : TqvcxCustomEdit(AParent)
{
    // The button must exist before PropertiesChanged, which captions button 0.
    AddButton(EllipsisIcon(), QString());
    PropertiesChanged();
}

void TqvcxExecutePluginEdit::PropertiesChanged()
{
    TqvcxCustomEdit::PropertiesChanged();
    QAction* button = Button(0);
    if (!button)
        return;
    const TqvProperty* p = ActiveProperties()->qvProperty();
    const QString caption = p ? p->PluginToExecuteButtonCaption() : QString();
    button->setText(caption);
    button->setToolTip(caption);
    button->setIcon(caption.isEmpty() ? EllipsisIcon() : CaptionIcon(caption, font()));
}

void TqvcxExecutePluginEdit::DoButtonClick(int) { ExecutePlugin(); }

bool TqvcxExecutePluginEdit::ExecutePlugin()
{
    TqvProperty* p = ActiveProperties()->qvProperty();
    TqvRoot* root = Root();
    if (!p || !root)
        return false;
    TqvTreeObject* plugins = root->Items() ? root->Items()->ByName(QStringLiteral("Plugins")) : nullptr;
    if (!plugins) {
        NewChangeGroup(QStringLiteral("Execute Plugin"));
        plugins = root->Items()->FindOrNew(QStringLiteral("Plugins"), TqvFolder::StaticClass());
        PostChanges();
    }
    // Leading backslashes are removed because the search starts at the Plugins folder:
    // \Tools\Export is looked up as Tools\Export.
    QString path = p->PluginToExecute();
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    TqvTreeObject* plugin = plugins ? plugins->FindObject(path) : nullptr;
    // A path that leads back to the folder itself names no plugin.
    if (!plugin || plugin == plugins)
        return false;
    auto* run = dynamic_cast<TqvScriptProperty*>(plugin->Properties()->ByName(QStringLiteral("Run")));
    if (!run)
        return false;
    const QString params = p->PluginToExecuteParams();
    Value result;
    run->Execute(params.isEmpty() ? QStringList() : PluginParameters(params), result);
    // Without a result the property and the text stay as they were, though the script has run.
    if (result.IsEmptyOrNull())
        return false;
    const QString text = VarToStringDef(result, QString());
    // The property may have gone with the script's changes.
    p = ActiveProperties()->qvProperty();
    if (p) {
        NewChangeGroup(QStringLiteral("Execute Plugin"));
        p->SetFormula(text);
        PostChanges();
    }
    SetTypedText(text);
    return true;
}
