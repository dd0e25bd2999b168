#include "workspace/sidebars/qvPagesTreeList.h"

TqvPagesTreeList::TqvPagesTreeList(QWidget* AOwner) : TqvcxTreeList(AOwner) {}

TqvPagesTreeList::~TqvPagesTreeList() = default;
