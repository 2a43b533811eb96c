#pragma once
// A name mask with "*" and "?", compiled once for a search that tests many names.
#include <memory>
#include <string>

typedef struct _GPatternSpec GPatternSpec;

class WildcardMask {
 public:
  // Case-insensitive: mask and names are lower-cased the Unicode way before matching.
  explicit WildcardMask(const std::string& mask);
  ~WildcardMask();
  WildcardMask(WildcardMask&&) noexcept;
  WildcardMask& operator=(WildcardMask&&) noexcept;

  bool matches(const std::string& name) const;
  const std::string& text() const { return text_; }

 private:
  struct Free {
    void operator()(GPatternSpec* pattern) const;
  };
  std::string text_;
  std::unique_ptr<GPatternSpec, Free> pattern_;
};

// Lower-cased the Unicode way; bytes that are not UTF-8 become U+FFFD first.
std::string lowerUtf8(const std::string& text);
