#include "main/SystemOpen.h"

#include <glib.h>

#include "main/DebugLog.h"

bool SystemOpen(const std::string& path) {
  GError* error = nullptr;
  gchar* local = g_filename_from_utf8(path.c_str(), -1, nullptr, nullptr, &error);
  if (!local) {
    g_clear_error(&error);
    DebugLog() << "SystemOpen(16): " << path << "\n";
    return false;
  }
  // An argument vector, never a command line: the path reaches the opener
  // as one argument whatever characters it holds.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), local, nullptr};
  gboolean started = g_spawn_async(nullptr, argv, nullptr,
                                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                            G_SPAWN_STDERR_TO_DEV_NULL),
                                   nullptr, nullptr, nullptr, &error);
  g_free(local);
  if (!started) {
    DebugLog() << "SystemOpen(23): " << path << " " << (error ? error->code : -1) << "\n";
    g_clear_error(&error);
    return false;
  }
  return true;
}
