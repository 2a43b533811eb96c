#pragma once
// The process-wide diagnostic stream. Every line starts with the writing
// module's name and a number in parentheses, e.g. "Config(90): key value\n".
#include <ostream>
#include <string>

// The current sink; always a live stream.
std::ostream& DebugLog();

// Chooses where the log goes: "null", "stderr", "ostringstream" (also for a
// null name) or a file name ("ofstream"; falls back to "stderr" when the file
// cannot be created). The streams are made once and live until the process ends.
void selectDebugSink(const char* name);

// "null", "stderr", "ostringstream" or "ofstream".
const std::string& debugSinkName();

// What the in-memory sink has collected so far (empty for other sinks); "Save Debug" packs it.
std::string debugLogMemoryText();
void debugLogMemoryClear();

// The sink name selected by the program arguments: the value of the last
// argument that begins with "dbg=", or null when there is none.
const char* debugSinkFromArguments(int argc, char** argv);
