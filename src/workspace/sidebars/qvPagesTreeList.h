#pragma once
// The pages panel's tree list: rows painted with the page and takeoff icons,
// row buttons acting at once, and drops of items, templates and plan files.
#include <functional>

#include "shell/qvcxTreeList.h"

class TqvPagesTreeList : public TqvcxTreeList
{
    Q_OBJECT
public:
    explicit TqvPagesTreeList(QWidget* AOwner = nullptr);
    ~TqvPagesTreeList() override;

    // The panel's selection-changed handler, run after a middle click on a row.
    std::function<void()> OnSelectionChanged;
};
