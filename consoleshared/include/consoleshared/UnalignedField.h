#pragma once
// Field types for shared records whose fields sit at odd offsets. They hold plain bytes
// (alignment 1) and are read and written with memcpy, so no typed pointer to an unaligned
// place is ever made. Numbers are little-endian, wide text is UTF-16.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "shared records are little-endian");

namespace nsDUD {

// A value of T (a trivially copyable record or number) at any offset.
template <typename T>
class CUnaligned {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    T get() const {
        T v;
        std::memcpy(&v, m_byData, sizeof(T));
        return v;
    }
    void set(const T& v) { std::memcpy(m_byData, &v, sizeof(T)); }

private:
    unsigned char m_byData[sizeof(T)];
};

// Wide text of N UTF-16 units at any offset.
template <size_t N>
class CWideText {
public:
    // The text up to the first NUL, or all N units when there is none.
    std::u16string get() const {
        std::u16string s;
        for (size_t i = 0; i < N; ++i) {
            char16_t c;
            std::memcpy(&c, m_byData + 2 * i, 2);
            if (c == 0)
                break;
            s.push_back(c);
        }
        return s;
    }
    // Stores `text` and NUL-fills the rest. With `terminated` at most N - 1 units are kept (a
    // NUL always follows), otherwise N. Returns false when the text had to be cut; a cut never
    // leaves half of a surrogate pair behind.
    bool set(std::u16string_view text, bool terminated = true) {
        const size_t room = terminated ? N - 1 : N;
        size_t n = text.size() < room ? text.size() : room;
        if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
            --n;
        std::memset(m_byData, 0, sizeof(m_byData));
        std::memcpy(m_byData, text.data(), 2 * n);
        return n == text.size();
    }

private:
    unsigned char m_byData[2 * N];
};

} // namespace nsDUD
