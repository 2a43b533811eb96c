/*
 * In builds with test seams, wraps the Source's reader in fault injectors chosen by environment
 * variables and points the system roots at a fake machine; in other builds each function hands
 * back its input or defaults. The order of wrapping is bad sectors innermost, then the delay, then
 * a new Driver that carries over the original facts and properties.
 */
#include "storage/TestFaults.h"

#include "storage/linux/SourceGuard.h"

#ifdef TOLVEX_TEST_SEAMS

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "storage/ReaderFaulty.h"

namespace {

// Waits before forwarding every read, so each read costs at least the delay; its size is the inner
// size.
class SlowReader : public dt::Reader {
 public:
  SlowReader(dt::ReaderPtr inner, useconds_t delay) : inner_(std::move(inner)), delay_(delay) {
    setSize(inner_->size());
  }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    ::usleep(delay_);
    return inner_->read(offset, buffer, length);
  }

 private:
  dt::ReaderPtr inner_;
  useconds_t delay_;
};

}  // namespace

std::shared_ptr<Driver> withTestFaults(std::shared_ptr<Driver> driver, std::string& error) {
  const char* badList = g_getenv("TOLVEX_TEST_BAD_SECTORS");
  const char* delay = g_getenv("TOLVEX_TEST_READ_DELAY_US");
  // With both variables unset or empty, the original driver comes back itself, not a copy.
  if ((!badList || !*badList) && (!delay || !*delay)) return driver;
  dt::ReaderPtr reader = driver->reader();
  if (badList && *badList) {
    auto faulty = std::make_shared<dt::ReaderFaulty>(reader, driver->sectorSize());
    if (!faulty->loadMap(badList)) {
      error = std::string("TOLVEX_TEST_BAD_SECTORS: cannot read ") + badList;
      return nullptr;
    }
    reader = faulty;
  }
  // The delay wraps the faulty reader, so even a failing read waits first; text that atol cannot
  // parse gives zero.
  if (delay && *delay) reader = std::make_shared<SlowReader>(reader, static_cast<useconds_t>(std::atol(delay)));
  auto wrapped = std::make_shared<Driver>(reader, driver->deviceSectorSize());
  wrapped->facts() = driver->facts();
  wrapped->properties() = driver->properties();
  return wrapped;
}

bool testFaultAt(const std::string& command) {
  const char* fault = g_getenv("TOLVEX_TEST_FAULT");
  // Only an exact match of the whole command name counts; an unset variable matches nothing.
  return fault && command == fault;
}

SourceRoots systemSourceRoots() {
  SourceRoots roots;
  const char* prefix = g_getenv("TOLVEX_SYSTEM_ROOT");
  if (!prefix || !*prefix) return roots;
  const std::string root = prefix;
  // The prefix is joined to each default path as plain text; with no prefix the defaults stand.
  roots.sysBlock = root + roots.sysBlock;
  roots.sysClassBlock = root + roots.sysClassBlock;
  roots.mounts = root + roots.mounts;
  roots.udevData = root + roots.udevData;
  roots.dev = root + roots.dev;
  return roots;
}

#else

std::shared_ptr<Driver> withTestFaults(std::shared_ptr<Driver> driver, std::string&) { return driver; }

bool testFaultAt(const std::string&) { return false; }

SourceRoots systemSourceRoots() { return SourceRoots(); }

#endif
