#pragma once
// The built-in functions and constants that writers of the Basic-like dialect
// expect, added to every Basic engine after the standard library (names they
// share with it, such as Trim and InputBox, take the Basic meaning there).
//
// Strings (1-based positions): Len(s|array) Mid(s, start[, length])
//   Left(s, n) Right(s, n) InStr([start, ]s, find[, compare])
//   UCase LCase Trim LTrim RTrim (blanks only) Replace(s, find, with[, start[,
//   count[, compare]]]) (compare 1: ignoring case; a start above 1 drops the
//   text before it, as Basic does) Asc(s) Space(n) StrReverse(s)
// Conversions: CStr CInt CLng (halves to even; Overflow outside 32 bits)
//   CDbl CBool IsNumeric
// Arrays (0-based): Split(s[, delimiter[, limit]]) (blank by default; an
//   empty text gives an empty array) Join(array[, delimiter]) Array(a, ...)
//   UBound(array) LBound(array) (Type mismatch for anything but an array)
// Dialogs (through the dialog service): MsgBox(prompt[, buttons[, title]])
//   with vbOKOnly .. vbRetryCancel and vbCritical .. vbInformation, giving
//   vbOK .. vbNo; InputBox(prompt[, title[, default]]) gives the empty text
//   when cancelled. The title is not shown: the dialog service has none.
// Constants: vbCrLf vbCr vbLf vbNewLine vbTab vbNullString
#include "platform/scripter/qsEngine.h"

void qsInitBasicBuiltins(TqsEngine& AEngine);
