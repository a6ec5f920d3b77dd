// SPDX-License-Identifier: MIT
// Fixed-capacity texts: one length byte followed by N character bytes, laid
// out exactly as in memory and on disk. Characters are CP437 bytes.
#pragma once

#include <cstdint>
#include <cstring>

template <int N>
struct ShortText {
    static_assert(N >= 1 && N <= 255, "a ShortText holds 1 to 255 characters");
    uint8_t Len;
    uint8_t Chars[size_t{N}];
};

using EditText = ShortText<255>;

template <int N>
constexpr int Capacity(const ShortText<N>&)
{
    return N;
}

// Assigning a longer text cuts it to the capacity.
template <int N>
void Assign(ShortText<N>& dst, const char* src)
{
    size_t n = std::strlen(src);
    if (n > size_t(N)) n = N;
    std::memcpy(dst.Chars, src, n);
    dst.Len = uint8_t(n);
}

// Only the significant characters move; the bytes behind the length stay.
// A source length beyond its own capacity is taken as the capacity.
template <int N, int M>
void Assign(ShortText<N>& dst, const ShortText<M>& src)
{
    int n = src.Len > M ? M : src.Len;
    if (n > N) n = N;
    std::memmove(dst.Chars, src.Chars, size_t(n));
    dst.Len = uint8_t(n);
}

// Appends one character; a full text stays as it is.
template <int N>
void Append(ShortText<N>& text, uint8_t ch)
{
    if (text.Len < N) text.Chars[text.Len++] = ch;
}

// Deletes character number index + 1 (index counts from 0).
template <int N>
void DeleteAt(ShortText<N>& text, int index)
{
    if (index < 0 || index >= text.Len) return;
    std::memmove(text.Chars + index, text.Chars + index + 1, size_t(text.Len - index - 1));
    --text.Len;
}

// Inserts ch before character number index + 1, or at the end when index is
// the length. A full text takes nothing.
template <int N>
void InsertAt(ShortText<N>& text, int index, uint8_t ch)
{
    if (text.Len >= N || index < 0 || index > text.Len) return;
    std::memmove(text.Chars + index + 1, text.Chars + index, size_t(text.Len - index));
    text.Chars[index] = ch;
    ++text.Len;
}

template <int N>
bool Equals(const ShortText<N>& text, const char* s)
{
    size_t n = std::strlen(s);
    return n == text.Len && std::memcmp(text.Chars, s, n) == 0;
}

// Pads with spaces up to width (at most the capacity).
template <int N>
void PadWithSpaces(ShortText<N>& text, int width)
{
    if (width > N) width = N;
    while (text.Len < width) text.Chars[text.Len++] = ' ';
}
