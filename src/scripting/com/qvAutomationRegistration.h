#pragma once
// The switches "regserver" and "unregserver": the session bus starts this
// executable when a client asks for the automation service and no instance
// runs, through the activation file "org.quarvelle.Quarvelle9.service" in
// the user's "dbus-1/services" data folder.
#include <QString>

// The activation file's path ($XDG_DATA_HOME/dbus-1/services/...).
QString AutomationServiceFileName();
// Writes the activation file naming AExecutable; false with AError set when
// it cannot be written.
bool RegisterAutomationServer(const QString& AExecutable, QString& AError);
// Removes the activation file; true when none is left.
bool UnregisterAutomationServer(QString& AError);
