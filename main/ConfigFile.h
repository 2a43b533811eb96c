#pragma once
// Configuration and records files (key: value lines), whole-file helpers and
// the packed file format used by the debug dump and saved scans.
#include <cstdint>
#include <string>
#include <vector>

#include "main/Config.h"

// Adds the file's pairs to store with onlyIfAbsent; a duplicate key stops the reading.
bool readConfigFile(Config& store, const std::string& path, char commentChar);
// A new record begins at every occurrence of recordKey.
bool readRecordsFile(std::vector<Config>& records, const std::string& path, const std::string& recordKey,
                     char commentChar);
// The same parsers over bytes already in memory (what the file readers and the fuzzers call).
bool parseConfigText(Config& store, const std::string& text, char commentChar);
bool parseRecordsText(std::vector<Config>& records, const std::string& text, const std::string& recordKey,
                      char commentChar);

// The program's configuration file: the directory of argv0, "/", the executable's
// name without its last extension, and ".cfg".
std::string configFilePath(const std::string& argv0);

bool readWholeFile(const std::string& path, std::string& bytes);
bool writeWholeFile(const std::string& path, const std::string& bytes);

// Why a bounded read of a file failed, for a sentence that names the cause.
enum class ReadProblem { None, CannotOpen, NotRegular, TooLarge, CannotRead };
// Reads a regular file of at most maxBytes bytes; anything else (a device, a
// FIFO, a folder, a larger file) is refused before a byte is read. On failure
// problem says why and errno is kept from the failing call.
bool readRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes, ReadProblem& problem);
// Writes bytes to a new file beside path, makes it durable, then renames it
// over path: a reader sees the old file or the new one, never a torn one, and
// nothing is written through a link at path.
bool replaceFile(const std::string& path, const std::string& bytes);

bool writePackedFile(const std::string& path, const std::string& bytes);
bool readPackedFile(const std::string& path, std::string& bytes);
// The same through readRegularFile and replaceFile.
bool readPackedRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes, ReadProblem& problem);
bool replacePackedFile(const std::string& path, const std::string& bytes);
// The packed image in memory: pack never fails on valid input; unpack refuses
// anything that is not a whole, consistent packed image.
bool packBytes(const std::string& bytes, std::string& image);
bool unpackBytes(const std::string& image, std::string& bytes);
