#pragma once
// The head of the reports written from a tree (listings, the LBA map, the
// recovery report): title, date, the Source, the filter and the column line.
#include <ostream>
#include <string>

#include "tree/Map.h"

namespace tree {

// title is an untranslated text; filterFlags are the FILTER_* bits shown when withFilter.
void writeReportHeader(std::ostream& stream, Map& map, const char* title, int filterFlags, bool withFilter,
                       bool withDate, bool withMd5, bool withAddressAndStatus);

// The column line alone, e.g. "-- Name ---…--- Size -------- Date --".
std::string reportColumnLine(bool withDate, bool withMd5, bool withAddressAndStatus);

}  // namespace tree
