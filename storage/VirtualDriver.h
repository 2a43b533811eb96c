#pragma once
// Turns a drive description into an opened reader (devices, image files and the
// virtual drivers built from them) or into the writer of a clone Destination.
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "storage/Reader.h"

// The component word of a RAID5 member that is absent and rebuilt from parity.
inline constexpr char kMissingMember[] = "missing";

// Nesting levels a virtual driver may have; deeper builds are refused, which
// also stops a driver that names itself as its own component.
constexpr unsigned kMaxDriverDepth = 10;

// The fields of a virtual driver line beyond its type and components:
//   range:         rangeOffset, rangeSize
//   jbod:          memberOffset, memberSize
//   raid0, raid5:  blockSize (a multiple of 512), memberOffset, memberSize
//   raid5:         layout (left-asymmetric when absent, see RaidLayout.h); one
//                  component may be "missing" and is then rebuilt from parity
// memberOffset is where the set's data starts on every member, memberSize how
// much of each belongs to it (all that follows memberOffset when absent).
// Striped members must hold the same number of whole blocks; the set's size
// counts whole blocks only. A line that breaks a rule is refused with a reason
// naming the field.
//
// Opens what the description names, read-only. virtualDrivers holds the lines of
// every user-defined virtual driver; a component id is looked up there first and
// otherwise opened as a path (a block device or an image file). On failure the
// error ("Cannot initialize <id>" and the reason) has been shown through window
// (when not null) exactly once, for the innermost failing description.
dt::ReaderPtr buildReader(const std::vector<std::string>& virtualDrivers, const std::string& description,
                          FrTreeInterface* window, unsigned depth = 0);

// Opens a clone Destination: a device for reading and writing, or an image file.
dt::WriterPtr buildWriter(const std::string& description, FrTreeInterface* window);

// The files and devices a Source reads, resolved as buildReader resolves them:
// the path itself, the id of a file or device line, or every component of a
// virtual driver line down to the files and devices at the bottom. What the
// write checks compare with whatever is about to be written.
std::vector<std::string> sourcePaths(const std::string& source, const std::vector<std::string>& drivers);
// The same for a description line.
std::vector<std::string> descriptionPaths(const std::string& description, const std::vector<std::string>& drivers);

// The description line and every virtual driver line below it that a reader
// built from it follows: two openings read the same way when these agree.
std::vector<std::string> descriptionLines(const std::string& description, const std::vector<std::string>& drivers);

// An id that two of the lines give themselves, or empty. Every lookup takes
// the first such line, so the second would be a driver that is never read.
std::string repeatedDriverId(const std::vector<std::string>& drivers);

// The description a Source argument stands for: the virtual driver line whose id
// it is, or else the description of the path (describePath).
std::string sourceDescription(const std::string& source, const std::vector<std::string>& virtualDrivers);
