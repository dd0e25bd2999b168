#pragma once
// The message of any exception, for logs and message boxes.
#include "base/qvExceptions.h"

// An EqvException's own text, else what() read as UTF-8.
inline QString ExceptionText(const std::exception& E)
{
    if (auto* q = dynamic_cast<const EqvException*>(&E))
        return q->Message();
    return QString::fromUtf8(E.what());
}
