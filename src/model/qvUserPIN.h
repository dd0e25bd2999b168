#pragma once
// The user's PIN for the online services. It is kept out of the settings'
// stored XML, in a file of its own that only the user can read (mode 0600) in
// the user's config folder; every reader of the PIN asks UserPIN.
#include <QString>

class TqvSettings;

QString UserPIN();
// Writes the PIN (an empty one removes the file); false when it could not be
// written.
bool SetUserPIN(const QString& APIN);
// The file that holds the PIN; tests point it elsewhere (empty: the default).
QString UserPINFileName();
void SetUserPINFileName(const QString& AFileName);
// Moves a "PIN" still found in the settings into the PIN file and removes the
// property (recorded in the caller's open change group, so that posting writes
// the settings without it). A PIN already in the file is kept.
void MovePINOutOfSettings(TqvSettings* ASettings);
