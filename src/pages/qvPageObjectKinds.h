#pragma once
// Registration of the page-object kinds with the class registry, so that
// objects are written with their first class identifier and read back by any
// of them. Called once at start-up, before any data is loaded.

// Registers the page, the draw object, the area kinds, the dimension,
// highlighter and image objects, the bookmark and the multi-page image kinds,
// and installs the page scale lookup of pixel units. A second call does
// nothing.
void RegisterPageObjectClasses();
