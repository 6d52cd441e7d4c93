/*
 * Measures a note body as it will look once its ill-formed UTF-8 is replaced by U+FFFD, without
 * building that text. walkUtf8 cuts the input into well-formed runs and ill-formed parts and hands
 * them in text order to two callbacks; the length and the digest differ only in what these
 * callbacks add up. The size test does the full walk only when the raw size cannot settle the
 * answer.
 */
#include "app/repositories/notes/note_body_digest.h"

#include <zlib.h>

#include <algorithm>

namespace quorvel {

namespace {

constexpr unsigned char kReplacement[] = {0xEF, 0xBF, 0xBD};

// Calls `valid(run)` for each well-formed stretch and `invalid()` once per maximal ill-formed
// subpart (the Unicode practice for U+FFFD substitution).
template <typename Valid, typename Invalid>
void walkUtf8(std::string_view text, Valid&& valid, Invalid&& invalid) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t runStart = 0;
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and leave need at 0, which marks them
    // ill-formed. The narrowed range of the second byte rules out overlong forms (E0, F0),
    // surrogates (ED) and values above U+10FFFF (F4).
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    size_t taken = need == 0 ? 0 : 1;
    bool ok = need != 0;
    for (size_t k = 0; ok && k < need; ++k) {
      if (i + 1 + k >= size) {
        ok = false;
        break;
      }
      const unsigned char next = bytes[i + 1 + k];
      const unsigned char lo = k == 0 ? low : 0x80;
      const unsigned char hi = k == 0 ? high : 0xBF;
      if (next < lo || next > hi) {
        ok = false;
        break;
      }
      ++taken;
    }
    if (ok) {
      i += need + 1;
      continue;
    }
    if (i > runStart) valid(text.substr(runStart, i - runStart));
    invalid();
    // For E2 82 41 the lead and 82 are taken and 41 fails, so taken is 2: one invalid() covers
    // both bytes and the walk resumes at 41. A bad lead has taken 0 and still advances by one, or
    // the loop would not end.
    i += taken == 0 ? 1 : taken;
    runStart = i;
  }
  if (size > runStart) valid(text.substr(runStart));
}

}  // namespace

std::string NoteBodyDigest::toString() const {
  return "NoteBodyDigest(" + std::to_string(bytes) + " bytes, crc32 " + std::to_string(crc32) + ")";
}

std::ostream& operator<<(std::ostream& out, const NoteBodyDigest& digest) {
  return out << digest.toString();
}

int64_t utf8LengthOf(std::string_view text) {
  int64_t length = 0;
  walkUtf8(
      text, [&](std::string_view run) { length += static_cast<int64_t>(run.size()); },
      [&] { length += 3; });
  return length;
}

NoteBodyDigest noteBodyDigest(std::string_view body) {
  NoteBodyDigest digest;
  uLong crc = ::crc32(0L, Z_NULL, 0);
  walkUtf8(
      body,
      [&](std::string_view run) {
        digest.bytes += static_cast<int64_t>(run.size());
        // zlib takes lengths as 32-bit values: feed long runs in slices.
        while (!run.empty()) {
          const size_t slice = std::min<size_t>(run.size(), size_t{1} << 30);
          crc = ::crc32(crc, reinterpret_cast<const Bytef*>(run.data()), static_cast<uInt>(slice));
          run.remove_prefix(slice);
        }
      },
      [&] {
        digest.bytes += 3;
        // The CRC runs on through the replacement bytes, so it equals the CRC of the repaired text
        // in one piece.
        crc = ::crc32(crc, kReplacement, 3);
      });
  digest.crc32 = static_cast<uint32_t>(crc);
  return digest;
}

bool isNoteBodyTooLargeToSync(std::string_view body) {
  const auto size = static_cast<int64_t>(body.size());
  // Replacing ill-formed bytes never shrinks a text and at most triples it.
  if (size > kNoteBodySyncLimitBytes) return true;
  if (size * 3 <= kNoteBodySyncLimitBytes) return false;
  return utf8LengthOf(body) > kNoteBodySyncLimitBytes;
}

}  // namespace quorvel
