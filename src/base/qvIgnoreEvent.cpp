/*
 * Defines the flag, lowered at start, that TqvIgnoreEvents raises and restores.
 */
#include "base/qvIgnoreEvent.h"

bool bIgnoreEvent = false;
