#include "main/DebugLog.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>

#include "main/StreambufNull.h"

namespace {

struct Sinks {
  std::unique_ptr<StreambufNull<char>> nullBuffer;
  std::unique_ptr<std::ostream> nullStream;
  std::unique_ptr<std::ostringstream> memory;
  std::unique_ptr<std::ofstream> file;
  std::ostream* current = nullptr;
  std::string name;
};

// Built in static storage and never destroyed: destructors of other static
// objects may still log while the process exits.
Sinks& sinks() {
  alignas(Sinks) static unsigned char storage[sizeof(Sinks)];
  static Sinks* s = ::new (static_cast<void*>(storage)) Sinks;
  return *s;
}

std::ostream& memoryStream() {
  Sinks& s = sinks();
  if (!s.memory) s.memory = std::make_unique<std::ostringstream>();
  return *s.memory;
}

// On Linux the process already has a standard error stream; nothing to attach.
std::ostream& consoleStream() { return std::cerr; }

}  // namespace

std::ostream& DebugLog() {
  Sinks& s = sinks();
  if (!s.current) selectDebugSink(nullptr);
  return *s.current;
}

void selectDebugSink(const char* name) {
  Sinks& s = sinks();
  std::string wanted = name ? name : "ostringstream";
  if (wanted == "null") {
    if (!s.nullStream) {
      s.nullBuffer = std::make_unique<StreambufNull<char>>();
      s.nullStream = std::make_unique<std::ostream>(s.nullBuffer.get());
    }
    s.current = s.nullStream.get();
    s.name = "null";
  } else if (wanted == "stderr") {
    s.current = &consoleStream();
    s.name = "stderr";
  } else if (wanted == "ostringstream") {
    s.current = &memoryStream();
    s.name = "ostringstream";
  } else {
    if (!s.file) {
      s.file = std::make_unique<std::ofstream>(wanted, std::ios::out | std::ios::trunc);
      // The sinks are never destroyed, so nothing would write out the file's
      // last buffer: the lines that say how a run ended were lost at exit.
      std::atexit([] {
        if (sinks().file) sinks().file->flush();
      });
    }
    if (s.file->is_open()) {
      s.current = s.file.get();
      s.name = "ofstream";
    } else {
      s.current = &consoleStream();
      s.name = "stderr";
    }
  }
}

const std::string& debugSinkName() {
  DebugLog();
  return sinks().name;
}

std::string debugLogMemoryText() {
  Sinks& s = sinks();
  return s.memory ? s.memory->str() : std::string();
}

void debugLogMemoryClear() {
  Sinks& s = sinks();
  if (s.memory) s.memory->str(std::string());
}

const char* debugSinkFromArguments(int argc, char** argv) {
  const char* chosen = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strncmp(argv[i], "dbg=", 4) == 0) chosen = argv[i] + 4;
  }
  return chosen;
}
