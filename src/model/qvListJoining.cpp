/*
 * Keeps a shared stack of objects being added to lists; a TqvJoiningList pushes its object when
 * built and removes it when destroyed, and ObjectJoiningList searches the stack.
 */
#include "model/qvListJoining.h"

#include <QVarLengthArray>
#include <algorithm>

namespace {
// Nested when giving the index adds to another list.
QVarLengthArray<const TqvObject*, 8>& JoiningObjects()
{
    static QVarLengthArray<const TqvObject*, 8> objects;
    return objects;
}
} // namespace

TqvJoiningList::TqvJoiningList(const TqvObject* AObject) : FObject(AObject)
{
    if (FObject)
        JoiningObjects().append(FObject);
}

TqvJoiningList::~TqvJoiningList()
{
    if (!FObject)
        return;
    auto& objects = JoiningObjects();
    // Searched from the end, so if the same object was marked twice, the inner marker removes its
    // own entry and the outer mark stays. next(it).base() is the forward iterator to that same
    // element.
    const auto it = std::find(objects.rbegin(), objects.rend(), FObject);
    if (it != objects.rend())
        objects.erase(std::next(it).base());
}

bool ObjectJoiningList(const TqvObject* AObject)
{
    const auto& objects = JoiningObjects();
    return AObject && std::find(objects.cbegin(), objects.cend(), AObject) != objects.cend();
}
