#pragma once
// The statements a list may run: one SELECT, or one WITH ... SELECT whose
// parts only read. Checked on the text before it reaches any driver, since
// not every driver honours a read-only connection.
#include <QString>

// Empty when ASQL is a single reading statement (a ";" may end it); else why
// it is refused. Comments, quoted texts and quoted names are passed over.
QString ReadOnlySQLRefusal(const QString& ASQL);
