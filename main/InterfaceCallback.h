#pragma once
// The progress, question and cancellation contract between long operations
// (engines) and whoever shows them (a progress window, the scan page, a terminal).
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

// Thrown from check() once the user asked to stop. Never an error.
class InterruptedException : public std::exception {};

// Kinds say what a text or value means; a receiver ignores kinds it does not show.
//   setText:  0 main line, 1 second line, 2 window title
//   setValue: 0 absolute position, 1 advance position, 2 partition tables,
//             3 boot sectors, 4 FATs, 5 directories, 6 refresh NTFS line,
//             7 NTFS file records, 8 files found by content
enum ProgressKind : uint64_t {
  kProgressMain = 0,
  kProgressSecond = 1,
  kProgressTitle = 2,
  kValuePosition = 0,
  kValueAdvance = 1,
  kValuePartitionTables = 2,
  kValueBootSectors = 3,
  kValueFats = 4,
  kValueDirectories = 5,
  kValueNtfsRefresh = 6,
  kValueNtfsRecords = 7,
  kValueCbrFiles = 8,
};

class InterfaceCallback {
 public:
  virtual void check() {}
  virtual void setText(uint64_t /*kind*/, const std::string& /*text*/) {}
  virtual void setValue(uint64_t /*kind*/, uint64_t /*value*/) {}
  virtual ~InterfaceCallback() = default;
};

// Common base of the user-interface implementations (progress window, scan page, terminal).
class ProgressBoxIC : public InterfaceCallback {};

class UsesInterfaceCallback {
 public:
  virtual void setInterfaceCallback(InterfaceCallback* callback) { callback_ = callback; }
  virtual InterfaceCallback* interfaceCallback() const { return callback_; }
  virtual bool hasInterfaceCallback() const { return callback_ != nullptr; }
  virtual void check() {
    if (callback_) callback_->check();
  }
  virtual void setText(uint64_t kind, const std::string& text) {
    if (callback_) callback_->setText(kind, text);
  }
  virtual void setValue(uint64_t kind, uint64_t value) {
    if (callback_) callback_->setValue(kind, value);
  }
  virtual ~UsesInterfaceCallback() = default;

 private:
  InterfaceCallback* callback_ = nullptr;
};

// Result bits of FrTreeInterface::message.
enum MessageResult : int {
  kMessageNotYes = 1,    // a question answered with anything but Yes
  kMessageChecked = 16,  // the check button was ticked
};

// How engines talk to the person: questions, errors and progress windows.
class FrTreeInterface {
 public:
  // question false: an error with a Close button. question true: Yes/No, No the
  // default when defaultNo; checkText (nullable) adds a check button.
  virtual int message(bool question, const std::string& text, bool defaultNo, const char* checkText) = 0;
  virtual std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) = 0;
  virtual ~FrTreeInterface() = default;
};
