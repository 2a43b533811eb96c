#pragma once
// Sets or removes an environment variable for one test and puts the old value back.
#include <glib.h>

#include <optional>
#include <string>

class ScopedEnv {
 public:
  // A null value removes the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = g_getenv(name)) old_ = old;
    if (value) {
      g_setenv(name, value, TRUE);
    } else {
      g_unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      g_setenv(name_.c_str(), old_->c_str(), TRUE);
    } else {
      g_unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The locale variables cleared, then the ones a test names set.
struct ScopedLocaleEnv {
  ScopedEnv language{"LANGUAGE", nullptr};
  ScopedEnv lcAll{"LC_ALL", nullptr};
  ScopedEnv lcMessages{"LC_MESSAGES", nullptr};
  ScopedEnv lang{"LANG", nullptr};
};
