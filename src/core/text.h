// Text helpers shared by every reader of the server's line-oriented files:
// upper-casing, number reading, blank-separated words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zlx {

constexpr std::size_t kMaxText = 255;  // every text of the program is at most this long
// A file list's value is cut to this many bytes by every reader of a list;
// the rest of its line is passed over.
constexpr std::size_t kMaxListValue = kMaxText;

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

// Control bytes from outside (a list value, a header field, a request line)
// must never reach a reader as such: a 0x01 at the start of a message line
// is a kludge to every reader, CR and LF start forged log and console lines,
// ESC and BEL drive the terminal. Each byte below 32 is shown as "?", but a
// tab, which only spaces a text, as a blank. Bytes from 128 up are letters
// of the node's code page and stay.
bool HasControlByte(std::string_view text);
// The text with its control bytes shown as above.
std::string CleanText(std::string_view text);
// The same, in place, over n bytes.
void CleanBytes(char* bytes, std::size_t n);
// Appends text with its control bytes shown as above.
void AppendClean(std::string& out, std::string_view text);

// Decimal text of a number.
std::string IntText(long value);

}  // namespace zlx
