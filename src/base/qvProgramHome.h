#pragma once
// The program home: a folder that holds everything the program writes when
// the environment names one.
#include <QString>

// The environment variable naming the program home; tests point it at a
// temporary folder.
inline constexpr char cProgramHomeVariable[] = "QUARVELLE_HOME";

// Where files written only to be opened at once go (an exported estimate, a
// filled report template): "Exports" in the program home when it is set,
// else the user's cache folder.
QString ProgramExportFolder();
