#include <stdexcept>

#include "fat/FATMapImpl.h"

namespace tree {

// The recovery sink (tree::Recoverer) is not part of the engine yet; once it
// is, this becomes recoverInto<Recoverer, RecoveryItem>(recoverer, path, elem).
bool FATMapImpl::recoverElem(Recoverer&, const std::vector<std::string>&, const Elem&) {
  throw std::runtime_error("FATMapImpl(98)");
}

}  // namespace tree
