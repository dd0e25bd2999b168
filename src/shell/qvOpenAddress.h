#pragma once
// Opens an address in the user's own browser on a thread of its own: the
// caller returns at once and learns nothing of the outcome.
#include <QString>

void OpenAddressAsync(const QString& AAddress);
