#pragma once
// The "label: value" text form shared by the parameter records: one field per
// line, labels translated, no line feed after the last field.
#include <cstddef>
#include <cstdint>
#include <string>

#include "main/Intl.h"

namespace ondisk {

struct Labelled {
  const char* label;
  uint64_t value;
};

template <size_t N>
std::string labelledText(const Labelled (&fields)[N]) {
  std::string text;
  for (size_t i = 0; i < N; ++i) {
    if (i) text += '\n';
    text += _(fields[i].label);
    text += ": ";
    text += std::to_string(fields[i].value);
  }
  return text;
}

}  // namespace ondisk
