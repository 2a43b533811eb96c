#pragma once
// Start-up between the banner and the first window: configuration file,
// language and message catalogue, data directory.
#include <functional>
#include <string>

#include "main/Config.h"

// What only a front end with a toolkit can do; every member may stay empty.
struct ProgramInitHooks {
  // Starts the GUI toolkit with the program arguments; false fails start-up.
  std::function<bool(int& argc, char**& argv)> initToolkit;
  // Sets the default window icons from "Program Window Icons".
  std::function<void(const Config& config)> setWindowIcons;
  // Registers the program's stock items and icons (the data directory is set by then).
  std::function<void()> registerStockItems;
};

bool programInit(Config& config, int argc, char** argv, const ProgramInitHooks& hooks = ProgramInitHooks());

// The executable's path: argv0 when it names a directory, else the link
// /proc/self/exe (a program started through PATH gets a bare name).
std::string executablePath(const char* argv0);
