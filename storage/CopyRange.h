#pragma once
// Byte-range copy between a reader and a writer under its own progress window,
// used to save raw data of the Source to a file and to put it back.
#include <cstdint>
#include <string>

#include "main/InterfaceCallback.h"
#include "storage/Reader.h"

// Asks whether to go on after a failed read or write of the byte range.
// No throws InterruptedException; otherwise returns whether "Yes To All" was ticked.
bool askOffsetSize(FrTreeInterface& parent, const std::string& message, uint64_t offset, uint64_t size);

// Copies length bytes. Unreadable pieces reach the destination as zero bytes,
// unwritable pieces are left as they were; the user is asked about each unless
// told not to. True when it ran to the end, false when the user stopped it.
bool copyRange(FrTreeInterface& parent, const std::string& text, uint64_t length, dt::Reader& reader,
               uint64_t sourceOffset, dt::Writer& writer, uint64_t destinationOffset);
