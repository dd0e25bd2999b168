#pragma once
// The editor of properties of the Execute Plugin list type: its button
// (captioned with the property's PluginToExecuteButtonCaption, else an
// ellipsis) runs the "Run" script of the plugin \Plugins\<PluginToExecute>
// with the parameters of PluginToExecuteParams; a result becomes the
// property's formula (group "Execute Plugin", posted) and the edit value.
// The button acts also on a locked property.
#include "editing/editors/qvcxCustomEdit.h"

#include <QStringList>

class TqvcxExecutePluginEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxExecutePluginEdit(QWidget* AParent = nullptr);
    // Runs the plugin as the button does; true when a result came back.
    bool ExecutePlugin();

protected:
    void PropertiesChanged() override;
    void DoButtonClick(int AIndex) override;
};

// The parameters of a PluginToExecuteParams text: split at commas outside
// single quotes, the quotes removed; blanks belong to the parameters.
QStringList PluginParameters(const QString& AText);
