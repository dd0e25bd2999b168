#pragma once
// Row filters in the form a list's "Filter" property holds them:
// comparisons of a column with a value (=, <>, <, >, <=, >=, LIKE with * or %
// as wildcards), joined by AND and OR (AND binds first), NOT, parentheses.
// Column names may be written in brackets; texts in single or double
// quotes; dates between # signs. Texts compare without case, numbers as
// numbers.
#include "base/qvExceptions.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class EqvFilterError : public EqvException
{
public:
    using EqvException::EqvException;
};

class TqvListFilter
{
public:
    // Raises EqvFilterError naming the filter when it cannot be read.
    explicit TqvListFilter(const QString& AFilter);
    ~TqvListFilter();
    TqvListFilter(const TqvListFilter&) = delete;
    TqvListFilter& operator=(const TqvListFilter&) = delete;

    // Whether the row passes; AFields names the row's values in order.
    // A column the row lacks raises EqvFilterError.
    bool Matches(const QStringList& AFields, const QVariantList& ARow) const;

    struct Node;

private:
    std::unique_ptr<Node> FRoot;
};
