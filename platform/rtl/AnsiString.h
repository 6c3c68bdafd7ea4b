#pragma once
// Single-byte text in the system code page. The class library's string type is
// reference-counted and copy-on-write; std::string gives the same value
// semantics, so the platform uses it directly and adds the helpers the
// components expect.
#include <string>
#include <string_view>

using AnsiString = std::string;

AnsiString IntToStr(long long value);

// ASCII case folding: the one rule for names, tags, labels and file masks
// compared without case; bytes beyond ASCII (parts of UTF-8 sequences) stay
// as they are. AnsiLowerCase (LocaleText.h) follows the locale instead.
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
AnsiString LowerCase(std::string_view text);   // ASCII only, like the runtime's
AnsiString UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);  // ASCII case-insensitive
AnsiString Trim(std::string_view text);
