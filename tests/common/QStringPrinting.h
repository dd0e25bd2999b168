#pragma once
// Readable texts in Google Test's failure messages.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }
