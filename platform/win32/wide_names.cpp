// SPDX-License-Identifier: MIT
#include "platform/win32/wide_names.h"

#include <windows.h>

// Converts both ways in two passes, one call to measure and one to fill; bad UTF-8 is refused,
// while a lone surrogate going out becomes U+FFFD.
bool WideName(const char* name, std::wstring& wide)
{
    wide.clear();
    if (name[0] == 0) return true;
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (units <= 0) return false;
    wide.resize(size_t(units));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.data(), units);
    // A length of -1 makes the count include the final null: "ab" measures 3 units and keeps 2.
    wide.resize(size_t(units - 1));
    return true;
}

std::string Utf8Text(const wchar_t* text, size_t length)
{
    if (length == 0) return {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string Utf8Text(const std::wstring& text) { return Utf8Text(text.data(), text.size()); }
