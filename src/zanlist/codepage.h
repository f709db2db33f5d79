// The code page of a list's texts: a Linux member types its descriptions in
// UTF-8, while the network's readers show the bytes of a DOS code page.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zlx {

class CodePage {
 public:
  // No conversion: every byte as it is.
  CodePage() = default;

  // UTF-8 into the named 8-bit code page (CP437, CP866, ...), through the
  // system's iconv. Nothing, with the reason in problem, when iconv knows no
  // such code page or it is none that keeps ASCII and takes one byte a letter.
  static std::optional<CodePage> Open(const std::string& name, std::string& problem);

  // The text in the code page: a character it lacks, and every byte that is
  // no part of a UTF-8 character, becomes "?". Unchanged without a code page.
  std::string Convert(std::string_view text) const;

 private:
  struct Converter;
  std::shared_ptr<Converter> converter_;
};

}  // namespace zlx
