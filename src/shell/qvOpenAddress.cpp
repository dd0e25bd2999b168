#include "shell/qvOpenAddress.h"

#include "base/qvProcesses.h"

void OpenAddressAsync(const QString& AAddress) { ShellExecuteAsync(AAddress); }
