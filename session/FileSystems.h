#pragma once
// The file-system trees the analysis can build. Each is made by its own
// module; a new kind of volume adds one line to FileSystems.cpp.

// Registers every tree maker once; safe to call again.
void registerFileSystemTrees();
