#pragma once
// An item's place among the takeoff shown under one page: the number
// property "OrderIndex_" + the page's GUID, system-locked and hidden. The
// pages side panel writes it, the page legend reads it.
#include <QString>

class TqvTreeObject;

constexpr double cPageKeyDefault = 2147483647.0;

QString PageKeyName(const QString& APageGUID);
// The item's key for the page; items without one sort last (ADefault).
double PageKeyOf(TqvTreeObject* AItem, const QString& APageGUID, double ADefault = cPageKeyDefault);
// Finds or creates the key and sets it to AIndex. An unchanged key is left
// alone, so looking at a job never modifies its items. True when written.
bool SetPageKey(TqvTreeObject* AItem, const QString& APageGUID, int AIndex);
