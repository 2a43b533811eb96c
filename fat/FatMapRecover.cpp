/*
 * Recovers one element by passing it to the shared recoverInto template with the Recoverer and
 * RecoveryItem types.
 */
#include "fat/FATMapImpl.h"
#include "tree/Recoverer.h"

namespace tree {

RecoveryResult FATMapImpl::recoverElem(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem) {
  return recoverInto<Recoverer, RecoveryItem>(recoverer, path, elem);
}

}  // namespace tree
