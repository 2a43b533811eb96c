#pragma once
#include <streambuf>

// A stream buffer that accepts and discards everything; writes through it never fail.
template <typename CharT>
class StreambufNull : public std::basic_streambuf<CharT> {
 protected:
  using typename std::basic_streambuf<CharT>::int_type;
  using traits = typename std::basic_streambuf<CharT>::traits_type;
  int_type overflow(int_type c) override { return traits::not_eof(c); }
  std::streamsize xsputn(const CharT*, std::streamsize n) override { return n; }
};
