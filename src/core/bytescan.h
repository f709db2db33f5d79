// The byte kernels of the hot loops over list and reply bytes: where the
// line ends (CRs) of a stretch stand, as positions or as bits, how far the
// n-th of them reaches, where a list value ends, the first control byte of
// a text and the first byte a code page writes otherwise. Each has a portable
// body and vector bodies; the widest level the processor has (within the
// limit of core/vectors) is chosen inside, so that no caller holds vector
// code. Every body of a kernel gives the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zlx {

// CR index: writes the position of every CR of [from, to) of data to out,
// in order, and returns the end of what it wrote.
uint32_t* IndexCrs(const char* data, std::size_t from, std::size_t to, uint32_t* out);

// The room past the last position that IndexLineEnds may write: its vector
// bodies write a few positions whatever the count, which is mostly one to
// three, to keep the loop free of branches.
constexpr std::size_t kIndexSlack = 72;

// CR index of a stretch as a cataloguer writes its lines: writes the CRs of
// [from, to) as IndexCrs does (out moved past them; out has room for
// to - from + kIndexSlack) and says whether the stretch is regular: every
// CR followed by an LF and no CR two bytes after it, where those bytes lie
// before end (the end of the block).
bool IndexLineEnds(const char* data, std::size_t from, std::size_t to, std::size_t end, uint32_t*& out);

// CR map: sets bit (at - from) % 64 of words[(at - from) / 64] for every CR
// of [from, to); the (to - from + 63) / 64 words are cleared by the caller.
void MapCrs(const char* data, std::size_t from, std::size_t to, uint64_t* words);

// The line bytes of the 64-byte words [from, words) of data, bit i of word
// w for byte 64 w + i: the CRs into crs, the control bytes other than a tab
// into controls. Returns the first word that holds a Ctrl-Z (its bits
// written), or words.
std::size_t MapLineBytes(const char* data, std::size_t from, std::size_t words, uint64_t* crs,
                         uint64_t* controls);

// Bit i set where byte i of the 64 at p is c.
uint64_t ByteBits(const char* p, char c);

// The n-th CR: counts the CRs of text into found until found reaches
// wanted, and returns the position just past that CR; text.size() when
// fewer are there (found then holds them all).
std::size_t PastCr(std::string_view text, int wanted, int& found);

// The first byte below 32 of text (a control byte, a tab among them), or
// text.size() when there is none.
std::size_t FirstControlByte(std::string_view text);

// The first byte of bytes from `from` on whose entry in plain is false,
// or bytes.size(): where every byte that can be so is a control, DEL, a
// byte from 128 up or one of the kOddBytes in odd (places not needed hold
// a control byte, '\0' say).
constexpr int kOddBytes = 6;
std::size_t FirstUnplainByte(std::string_view bytes, std::size_t from, const bool (&plain)[256],
                             const char (&odd)[kOddBytes]);

// True for a byte that some byte table of some code page writes other than
// as itself on a web page or in JSON: controls, DEL, bytes from 128 up and
// the marks HTML or JSON escape. A value without any is written as it is.
constexpr bool IsMarkedByte(unsigned char c) {
  return c < 0x20 || c >= 0x7F || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>' || c == '\\';
}

// Value end: the first CR or Ctrl-Z of [at, end) (or end); sets special
// when a byte before it is a marked byte, and leaves it as it was
// otherwise. The level is chosen when the finder is made, once for the many
// values of a list.
class ValueEndFinder {
 public:
  ValueEndFinder();
  const char* operator()(const char* at, const char* end, bool& special) const { return find_(at, end, special); }

 private:
  const char* (*find_)(const char* at, const char* end, bool& special);
};

}  // namespace zlx
