/*
 * Supplies buildMap with the found-files tree: a MapImpl over the Source, its known unreadable
 * ranges and the found files, with its folders from "cbr.directories".
 */
#include "found/FoundMapMaker.h"

#include "found/CbrMapImpl.h"
#include "main/DataDirectory.h"
#include "main/Intl.h"

namespace tree::cbr {

MapMaker foundMapMaker() {
  MapMaker maker;
  maker.create = [](MapBuildContext& context) -> std::unique_ptr<Map> {
    // Without a found-files list the maker returns null rather than an empty tree.
    if (!context.foundFiles) return nullptr;
    auto map = std::make_unique<MapImpl>(context.source, context.results.unreadable.known(), *context.foundFiles,
                                         dataFile("cbr.directories"));
    map->setInterfaceCallback(context.progress);
    return map;
  };
  maker.name = N_("Found Files");
  maker.coverage = N_("Raw Sectors");
  return maker;
}

void registerFoundMapMaker() { registerMapMaker(FsKind::Found, foundMapMaker()); }

}  // namespace tree::cbr
