// SPDX-License-Identifier: MIT
// Names between the program's UTF-8 and the UTF-16 of Windows' wide calls.
#pragma once

#include <string>

// The name in UTF-16; false (GetLastError ERROR_NO_UNICODE_TRANSLATION)
// when it is no UTF-8 at all: a name never becomes another by a guess.
bool WideName(const char* name, std::wstring& wide);

// The text in UTF-8.
std::string Utf8Text(const wchar_t* text, size_t length);
std::string Utf8Text(const std::wstring& text);
