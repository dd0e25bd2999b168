#pragma once
// Comma texts as string lists write and read them (file masks, script
// parameters).
#include <QString>
#include <QStringList>

// Items holding a blank, a comma or a quote are quoted, inner quotes doubled.
QString ToCommaText(const QStringList& AItems);
// Blanks also end an item, items may be quoted with '"' (doubled inside), and
// a comma at the very end adds an empty item.
QStringList FromCommaText(const QString& AText);
// The same reading with another delimiter and quote character; with
// AStrictDelimiter blanks are part of the items and only the delimiter ends
// one.
QStringList FromDelimitedText(const QString& AText, QChar ADelimiter, QChar AQuote, bool AStrictDelimiter);
