#pragma once
// Expected file bytes written field by field by the tests themselves, never through the
// production records, so one layout mistake cannot pass on both sides.

#include <cstdint>
#include <string>
#include <vector>

namespace dud::test {

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint64_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    Bytes& u16(uint64_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint64_t v) { return u16(v).u16(v >> 16); }
    Bytes& u64(uint64_t v) { return u32(v).u32(v >> 32); }
    // The text, then zeros up to `width` bytes.
    Bytes& text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i)
            u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    Bytes& zeros(size_t n) { return text("", n); }
    Bytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
};

} // namespace dud::test
