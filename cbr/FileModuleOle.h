#pragma once
// OLE compound documents (Word, Excel and PowerPoint files of the binary
// formats, Publisher, Visio, Project, installer packages and others): typed
// from the names of their streams, named from their summary information.
#include "cbr/FileModule.h"

namespace cbr {

class FileModuleOle : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

}  // namespace cbr
