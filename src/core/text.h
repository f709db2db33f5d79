// Text helpers shared by every reader of the server's line-oriented files:
// upper-casing, number reading, blank-separated words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zlx {

constexpr std::size_t kMaxText = 255;  // every text of the program is at most this long

// Cuts a text to kMaxText characters.
std::string Cut(std::string text, std::size_t width = kMaxText);

char UpCaseChar(char c);  // only a..z have an upper-case form
std::string UpperCase(std::string_view text);
// Only A..Z are lowered: names the server makes in the outbound, as binkd writes them.
std::string LowerCase(std::string_view text);

// Reads a number the way the DOS run-time does (blanks, sign, decimal or
// "$" hexadecimal, nothing after it; 0 when faulty) and wraps it to 16 bits.
int16_t TextToInt(std::string_view text);

// The n-th blank-separated word (1-based); runs of blanks count as one.
std::string ExtractWord(std::string_view text, int n);
// The text from the n-th word to its end; a leading blank counts as the first separator.
std::string TextFromWord(std::string_view text, int n);
// Removes ";" and everything after it.
void StripComment(std::string& text);
// Removes trailing blanks.
std::string TrimRight(std::string_view text);

// Decimal text of a number.
std::string IntText(long value);

}  // namespace zlx
