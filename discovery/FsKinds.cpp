/*
 * Keeps the single list of kind rows and looks them up: each lookup walks fsKinds in order and
 * takes the first row with a matching kind, so names come out empty for kinds the list lacks.
 */
#include "discovery/FsKinds.h"

// The rows, each in its kind's own file.
extern const FsKindFacts kFatKindFacts;
extern const FsKindFacts kNtfsKindFacts;

const std::vector<const FsKindFacts*>& fsKinds() {
  static const std::vector<const FsKindFacts*> kinds = {&kFatKindFacts, &kNtfsKindFacts};
  return kinds;
}

const FsKindFacts* fsKindFacts(FsKind kind) {
  for (const FsKindFacts* facts : fsKinds())
    if (facts->kind == kind) return facts;
  return nullptr;
}

std::string fsKindName(FsKind kind) {
  const FsKindFacts* facts = fsKindFacts(kind);
  return facts ? facts->name : "";
}

std::string fsVariantName(FsKind kind, FatType variant) {
  const FsKindFacts* facts = fsKindFacts(kind);
  if (!facts) return "";
  return facts->variantName ? facts->variantName(variant) : facts->name;
}
