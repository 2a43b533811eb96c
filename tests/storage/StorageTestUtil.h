#pragma once
// Readers and a message recorder the storage tests share.
#include <cstring>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "storage/Reader.h"

namespace storagetest {

// Bytes in memory; remembers every read so address arithmetic can be checked.
class MemoryReader : public dt::Reader {
 public:
  struct Call {
    uint64_t offset;
    uint64_t length;
  };
  explicit MemoryReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) { setSize(bytes_.size()); }
  explicit MemoryReader(uint64_t size, uint8_t fill = 0) : bytes_(size, fill) { setSize(size); }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    calls.push_back({offset, length});
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    if (length) std::memcpy(buffer, bytes_.data() + offset, length);
    return true;
  }
  std::vector<Call> calls;

 private:
  std::vector<uint8_t> bytes_;
};

// Stands in for the error dialogs: keeps every text it was asked to show.
class RecordingInterface : public FrTreeInterface {
 public:
  int message(bool question, const std::string& text, bool, const char*) override {
    questions += question ? 1 : 0;
    texts.push_back(text);
    return 0;
  }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string&) override { return nullptr; }
  std::vector<std::string> texts;
  int questions = 0;
};

}  // namespace storagetest
