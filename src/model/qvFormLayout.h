#pragma once
// The "Form Layout" record of an item's input form: the writer of the text
// that TqvPropertyList::GetInputProperties reads back.
#include <QString>

class TqvSimplePropertyList;

// The record of the properties' layout values: version "1.0", UTF-8, root
// "Items", one "Item" per property in list order with all five attributes,
// children indented by two blanks.
QString FormLayoutXMLText(const TqvSimplePropertyList* AList);

// Orders the list by InputOrder, stable for equal orders: for each position
// from the first, each later property with a smaller order moves there.
void SortByInputOrder(TqvSimplePropertyList* AList);
