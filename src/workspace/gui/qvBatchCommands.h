#pragma once
// The Takeoff tab's commands that open the batch dialogs: the three adjust
// dialogs, batch rotate, batch rename and contrast.
void AdjustLabelsCommand();
void AdjustDimensionsCommand();
void AdjustNotesCommand();
void BatchRotateCommand();
void BatchRenameCommand();
void ContrastCommand();
