#pragma once
// The objects that lists are adding and giving their order index, having
// come from no list: not yet in the tree, so the change recorder takes no
// snapshot of them (their addition is recorded right after).
class TqvObject;

// Marks the object as joining for its lifetime (nil marks nothing).
class TqvJoiningList
{
public:
    explicit TqvJoiningList(const TqvObject* AObject);
    ~TqvJoiningList();
    TqvJoiningList(const TqvJoiningList&) = delete;
    TqvJoiningList& operator=(const TqvJoiningList&) = delete;

private:
    const TqvObject* FObject;
};

bool ObjectJoiningList(const TqvObject* AObject);
