/*
 * Lists one directory's entries as description lines, in the locale's name order, appending them
 * to out. A directory becomes type=directory and anything else type=file with its size.
 */
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "main/DebugLog.h"
#include "main/Text.h"
#include "storage/linux/DrivesVFS.h"

namespace {

struct Entry {
  std::string name;
  std::string key;
};

// The locale's collation for names that are valid UTF-8; other names sort by their bytes.
std::string collationKey(const std::string& name) {
  // The raw bytes serve as the key when a name is not valid UTF-8, so such names still sort by
  // byte comparison among the collated keys.
  if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) return name;
  char* key = g_utf8_collate_key(name.c_str(), static_cast<gssize>(name.size()));
  std::string result(key);
  g_free(key);
  return result;
}

}  // namespace

bool DrivesVFS::listDirectory(const std::string& path, std::vector<std::string>& out) {
  GError* error = nullptr;
  GDir* dir = g_dir_open(path.c_str(), 0, &error);
  if (!dir) {
    DebugLog() << "DrivesVFS(365): " << path << " " << (error ? error->message : "") << "\n";
    g_clear_error(&error);
    return false;
  }
  std::vector<Entry> entries;
  while (const char* name = g_dir_read_name(dir)) entries.push_back(Entry{name, collationKey(name)});
  g_dir_close(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Equal collation keys fall back to the names themselves, which gives a fixed order.
    return a.key != b.key ? a.key < b.key : a.name < b.name;
  });
  for (const Entry& entry : entries) {
    const std::string full = joinPath(path, entry.name);
    // A line has no escaping; a "|" in the path would cut its id short.
    if (full.find('|') != std::string::npos) {
      DebugLog() << "DrivesVFS(391): " << full << " " << std::strerror(EINVAL) << "\n";
      continue;
    }
    struct stat info {};
    // stat follows links, so a link to a directory is listed as a directory. An entry that cannot
    // be stat'ed, such as a dangling link, is skipped rather than failing the listing.
    if (::stat(full.c_str(), &info) != 0) {
      DebugLog() << "DrivesVFS(391): " << full << " " << std::strerror(errno) << "\n";
      continue;
    }
    if (S_ISDIR(info.st_mode))
      out.push_back("type=directory|id=" + full + "|name=" + entry.name);
    else
      out.push_back("type=file|size=" + std::to_string(info.st_size) + "|id=" + full + "|name=" + entry.name);
  }
  // False only when the directory itself cannot be opened.
  return true;
}
