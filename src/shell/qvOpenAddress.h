#pragma once
// Opens a web or mail address in the user's own programs without waiting:
// the opening runs from the event loop and the caller learns nothing of its
// outcome.
#include <QString>

// Opens http, https and mailto addresses only; anything else (a local file,
// "file:" or another scheme) is refused, logged and false is returned.
bool OpenAddressAsync(const QString& AAddress);
