#pragma once
// Registers the Takeoff tab's pages, inputs, notes and parts side panels
// (program set-up; a second call does nothing).
void RegisterTakeoffSidePanels();
