/*
 * Two twin views over bytes: ConstArray reads only, Array also writes, and each is just a pointer
 * plus a 32-bit size. Neither owns or copies the bytes, so the buffer must outlive every view and
 * sub-view made from it. Every access goes through at(), which checks offset plus length against
 * the size. u16, u32 and u64 read little-endian and be reads big-endian. sub() narrows a view
 * under the same check, and an Array converts to a ConstArray over the same bytes.
 */
#pragma once
// Bounds-checked views over caller-owned bytes. Every decoder reads through
// these so that a hostile length or offset turns into std::out_of_range
// instead of a read past the buffer.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

class ConstArray {
 public:
  ConstArray() = default;
  ConstArray(const void* data, uint32_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

  uint8_t u8(uint32_t offset) const { return *at(offset, 1); }
  uint16_t u16(uint32_t offset) const { return static_cast<uint16_t>(le(offset, 2)); }
  uint32_t u32(uint32_t offset) const { return static_cast<uint32_t>(le(offset, 4)); }
  uint64_t u64(uint32_t offset) const { return le(offset, 8); }
  // Unsigned big-endian integer of n bytes (1..8), most significant byte first.
  uint64_t be(uint32_t offset, uint32_t n) const {
    // An n outside 1..8 throws before any byte is read; 8 bytes is all a uint64_t holds.
    if (n < 1 || n > 8) throw std::out_of_range("Array(392)");
    const uint8_t* p = at(offset, n);
    uint64_t v = 0;
    // Most significant byte first: bytes 12 34 56 with n 3 give 0x123456.
    for (uint32_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }
  void copyTo(uint32_t offset, void* out, uint32_t n) const { std::memcpy(out, at(offset, n), n); }

  ConstArray sub(uint32_t offset, uint32_t count) const {
    // count may be 0, so sub(size, 0) gives an empty view at the very end.
    if (static_cast<uint64_t>(offset) + count > size_) throw std::out_of_range("Array(283)");
    return ConstArray(data_ + offset, count);
  }
  ConstArray sub(uint32_t offset) const {
    // Unlike the two-argument form, an offset equal to the size throws, so this form never returns
    // an empty view.
    if (offset >= size_) throw std::out_of_range("Array(275)");
    return ConstArray(data_ + offset, size_ - offset);
  }

 private:
  const uint8_t* at(uint32_t offset, uint32_t n) const {
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus n 0x20 would wrap to 0x10 in 32 bits and
    // pass the check.
    if (static_cast<uint64_t>(offset) + n > size_) throw std::out_of_range("Array(392)");
    return data_ + offset;
  }
  uint64_t le(uint32_t offset, uint32_t n) const {
    const uint8_t* p = at(offset, n);
    uint64_t v = 0;
    // Reads from the last byte down, so the first byte ends lowest: bytes 34 12 give 0x1234.
    for (uint32_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
  }

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

class Array {
 public:
  Array() = default;
  Array(void* data, uint32_t size) : data_(static_cast<uint8_t*>(data)), size_(size) {}

  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  // A read-only view of the same bytes; nothing is copied.
  operator ConstArray() const { return ConstArray(data_, size_); }

  uint8_t u8(uint32_t offset) const { return *at(offset, 1); }
  uint16_t u16(uint32_t offset) const { return static_cast<uint16_t>(le(offset, 2)); }
  uint32_t u32(uint32_t offset) const { return static_cast<uint32_t>(le(offset, 4)); }
  uint64_t u64(uint32_t offset) const { return le(offset, 8); }
  uint64_t be(uint32_t offset, uint32_t n) const {
    if (n < 1 || n > 8) throw std::out_of_range("Array(47)");
    const uint8_t* p = at(offset, n);
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }

  // The setters are const because they change the viewed bytes, not the view's pointer or size.
  void setU8(uint32_t offset, uint8_t v) const { *at(offset, 1) = v; }
  void setU16(uint32_t offset, uint16_t v) const { setLe(offset, 2, v); }
  void setU32(uint32_t offset, uint32_t v) const { setLe(offset, 4, v); }
  void setU64(uint32_t offset, uint64_t v) const { setLe(offset, 8, v); }
  // Stores the low n bytes of v, most significant first.
  void setBe(uint32_t offset, uint32_t n, uint64_t v) const {
    if (n < 1 || n > 8) throw std::out_of_range("Array(47)");
    uint8_t* p = at(offset, n);
    // Fills from the last byte back: setBe(0, 2, 0x1234) writes 12 34, and bytes above the low n
    // are dropped.
    for (uint32_t i = n; i-- > 0;) {
      p[i] = static_cast<uint8_t>(v);
      v >>= 8;
    }
  }
  void copyFrom(uint32_t offset, const void* in, uint32_t n) const { std::memcpy(at(offset, n), in, n); }
  void copyTo(uint32_t offset, void* out, uint32_t n) const { std::memcpy(out, at(offset, n), n); }

  Array sub(uint32_t offset, uint32_t count) const {
    if (static_cast<uint64_t>(offset) + count > size_) throw std::out_of_range("Array(23)");
    return Array(data_ + offset, count);
  }
  Array sub(uint32_t offset) const {
    if (offset >= size_) throw std::out_of_range("Array(15)");
    return Array(data_ + offset, size_ - offset);
  }

 private:
  uint8_t* at(uint32_t offset, uint32_t n) const {
    if (static_cast<uint64_t>(offset) + n > size_) throw std::out_of_range("Array(47)");
    return data_ + offset;
  }
  uint64_t le(uint32_t offset, uint32_t n) const {
    const uint8_t* p = at(offset, n);
    uint64_t v = 0;
    for (uint32_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
  }
  void setLe(uint32_t offset, uint32_t n, uint64_t v) const {
    uint8_t* p = at(offset, n);
    // Lowest byte first: setU32(0, 0x11223344) writes 44 33 22 11.
    for (uint32_t i = 0; i < n; ++i) {
      p[i] = static_cast<uint8_t>(v);
      v >>= 8;
    }
  }

  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};
