#include "app/common/files/text_preview.h"

#include <array>
#include <fstream>

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

// The length of the sequence a lead byte starts; 0 for a continuation or invalid byte.
std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

bool isTextPreviewExtension(std::string_view extension) {
  static constexpr std::array<std::string_view, 7> kTextExtensions = {"txt",  "md",  "json", "csv",
                                                                      "yaml", "yml", "log"};
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view known : kTextExtensions)
    if (lower == known) return true;
  return false;
}

std::string textPreviewOf(std::string_view bytes, std::size_t limit) {
  if (bytes.size() > limit) {
    bytes = bytes.substr(0, limit);
    // A character the cut splits goes whole; a malformed tail is left to the replacement below.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const std::size_t length = utf8SequenceLength(byte);
      if (length > back) bytes = bytes.substr(0, bytes.size() - back);
      break;
    }
  }
  return std::string(trimUnicode(toValidUtf8(bytes)));
}

std::optional<std::string> readTextPreview(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte past the limit tells whether the file goes on.
  std::string head(limit + 1, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.bad()) return std::nullopt;
  head.resize(static_cast<std::size_t>(in.gcount()));
  return textPreviewOf(head, limit);
}

}  // namespace quorvel
