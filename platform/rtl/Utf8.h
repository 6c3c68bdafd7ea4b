#pragma once
// UTF-8, the code page of every text the program handles: the one encoder and
// decoder the runtime and the class library share.
#include <cstddef>
#include <string>
#include <string_view>

// The code point that stands for what cannot be converted.
constexpr char32_t kUtf8Replacement = 0xFFFD;

// Length (1 to 4) of the well-formed UTF-8 sequence at text[pos], with its
// code point in codePoint; 0 when the bytes there are not one (a stray
// continuation byte, a cut-off, overlong or surrogate sequence, or a value
// beyond U+10FFFF). pos must be inside text.
size_t Utf8SequenceAt(std::string_view text, size_t pos, char32_t& codePoint);

// Reads one UTF-8 sequence at text[pos] and advances pos; a broken sequence
// yields U+FFFD for its first byte only.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// Appends the UTF-8 form of one code point; a surrogate or a value beyond
// U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);
