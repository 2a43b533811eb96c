#pragma once
// The folder of files shipped with the program (images, data files, catalogues).
#include <string>

void setDataDirectory(const std::string& directory);
const std::string& dataDirectory();
// The file's path in the data directory.
std::string dataFile(const std::string& name);
