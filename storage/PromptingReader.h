#pragma once
// The sequential sector reader of long passes (the scan and the clone). It reads
// a range chunk by chunk into a buffer its listener owns and keeps going over
// unreadable sectors: the user is asked once per failure (or never again after
// "Yes To All"), and what could not be read is delivered as the unreadable fill.
#include <cstddef>
#include <cstdint>
#include <string>

#include "main/InterfaceCallback.h"
#include "storage/Driver.h"

// How a failed chunk is retried. The caller decides (the front ends pass the
// Preferences choice); the reader never looks it up.
enum ReadErrorMode : int {
  kReadErrorSector = 0,  // "Sector (Slow)": re-read the chunk one sector at a time
  kReadErrorBlock = 1,   // "Block (Fast)": give up on the whole chunk
};

class Reader : public UsesInterfaceCallback {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // Where the next delivery goes, and how many bytes fit there; the reader
    // never writes more than capacity() bytes to buffer().
    virtual uint8_t* buffer() = 0;
    virtual size_t capacity() const = 0;
    // The buffer now holds count sectors starting at lba.
    virtual void process(uint64_t lba, uint64_t count) = 0;
    // Of the sectors just processed, these could not be read and held the
    // unreadable fill: a copy that is not whole must be able to say so.
    virtual void unreadable(uint64_t /*lba*/, uint64_t /*count*/) {}

    uint64_t chunkSectors = 256;
  };

  // userInterface may be null: nobody can be asked, so every failure is filled and passed over.
  Reader(const Driver& driver, Listener& listener, FrTreeInterface* userInterface, std::string warningText,
         ReadErrorMode readErrorMode = kReadErrorSector);

  // Delivers sectors lba .. lba + count - 1 in order. Leaves by InterruptedException
  // on Cancel or when a read-error question is answered No.
  void readRange(uint64_t lba, uint64_t count);

  bool yesToAll() const { return yesToAll_; }

  // The one read-error policy for callers that read by themselves (a rescue
  // that retries in its own order): the line on the progress window and,
  // unless "Yes To All" was ticked, the question. No leaves by
  // InterruptedException.
  void reportError(uint64_t lba, uint64_t count);

 private:
  void readChunk(uint64_t lba, uint64_t n);

  const Driver& driver_;
  Listener& listener_;
  FrTreeInterface* userInterface_;
  bool yesToAll_ = false;
  std::string warningText_;
  ReadErrorMode readErrorMode_;
};

// The line shown for a failed read, e.g. "Read Error at LBA 1234 (1 sector)."
std::string readErrorLine(uint64_t lba, uint64_t count);
