#pragma once
// TIFF files and the camera raw formats built on TIFF (NEF, CR2, ORF, PEF,
// ARW, DNG and others), including Minolta's MRW container around one. The
// format's name comes from the camera's make and model.
#include <string>

#include "cbr/FileModule.h"

namespace cbr {

class FileModuleTiff : public FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override;
  bool analyze(dt::Reader& reader, FoundFile& file) override;
};

// The registry name of a camera's raw format, or "" when the make is not a known camera maker.
std::string cameraFormat(const std::string& make, const std::string& model);

}  // namespace cbr
