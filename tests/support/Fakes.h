#pragma once
// In-memory stand-ins for the Source, the Destination and the person answering questions.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "storage/ReaderMemory.h"

namespace fakes {

using MemoryReader = dt::ReaderMemory;

// Refuses writes that start at one of the listed offsets.
class MemoryWriter : public dt::Writer {
 public:
  explicit MemoryWriter(size_t size, uint8_t fill) : bytes(size, fill) {}
  bool write(uint64_t offset, const void* data, uint64_t length) override {
    if (failAt.count(offset) || offset + length > bytes.size()) return false;
    std::memcpy(bytes.data() + offset, data, length);
    return true;
  }
  std::vector<uint8_t> bytes;
  std::set<uint64_t> failAt;
};

class RecordingProgress : public ProgressBoxIC {
 public:
  void check() override {
    if (cancelAfterChecks >= 0 && checks++ >= cancelAfterChecks) throw InterruptedException();
  }
  void setText(uint64_t kind, const std::string& text) override {
    if (kind == kProgressMain) texts.push_back(text);
  }
  void setValue(uint64_t kind, uint64_t value) override {
    if (kind == kValuePosition) positions.push_back(value);
  }
  std::vector<std::string> texts;
  std::vector<uint64_t> positions;
  int cancelAfterChecks = -1;
  int checks = 0;
};

struct Message {
  bool question;
  std::string text;
  bool defaultNo;
  std::string checkText;
};

// Answers questions from a script (Yes when the script has run out) and keeps what was asked.
class RecordingInterface : public FrTreeInterface {
 public:
  int message(bool question, const std::string& text, bool defaultNo, const char* checkText) override {
    messages.push_back({question, text, defaultNo, checkText ? checkText : ""});
    if (!question || answers.empty()) return 0;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override {
    titles.push_back(title);
    progress = std::make_shared<RecordingProgress>();
    progress->cancelAfterChecks = cancelAfterChecks;
    return progress;
  }
  size_t questions() const {
    size_t n = 0;
    for (const Message& m : messages) n += m.question ? 1 : 0;
    return n;
  }
  std::deque<int> answers;
  int cancelAfterChecks = -1;  // handed to the progress windows it opens
  std::vector<Message> messages;
  std::vector<std::string> titles;
  std::shared_ptr<RecordingProgress> progress;
};

}  // namespace fakes
