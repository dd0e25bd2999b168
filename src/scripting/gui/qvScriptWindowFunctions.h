#pragma once
// The program's script windows: the engine's window libraries (forms,
// controls, dialogs, graphics, clipboard) for every script engine, and the
// window service behind NewForm, NewLabel, NewEdit, NewButton,
// NewRadioButton, NewCheckBox, NewColorPicker/NewColorBox and NewComboBox.
// Called by the program's start-up; a second call does nothing.
void InstallScriptForms();
