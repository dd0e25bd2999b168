#pragma once
// The editor of Image and LargeImage properties: the property's picture drawn
// centred in the box, at its own size when it fits, else fitted. A double
// click (unless the editor is read-only) and, in grid cells, the ellipsis
// load a picture chosen with the picture chooser into the property (group
// "Image Load", posted, hourglass meanwhile). Standalone it has no button
// and is 140 x 100 pixels.
#include "editing/editors/qvcxCustomEdit.h"

class TqvcxImageEdit : public TqvcxCustomEdit
{
    Q_OBJECT
public:
    explicit TqvcxImageEdit(QWidget* AParent = nullptr);
    // Loads AFileName into the edited image property; nothing for others
    // and on a read-only editor or locked property.
    void LoadFromFile(const QString& AFileName);
    // Asks for a picture and loads it.
    void LoadFromFile();

    QSize sizeHint() const override;

protected:
    void PropertiesChanged() override;
    void DoButtonClick(int AIndex) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
};
