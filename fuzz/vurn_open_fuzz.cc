// Feeds arbitrary bytes to the opening of a box, normal and lazy: it must fail cleanly or open,
// never crash or hang; an opened box must take a write and a compaction.

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/vurn/util/crc32.h"
#include "app/vurn/vurn_impl.h"

namespace {

const std::string& fuzzDirectory() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vurn-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

// Random bytes rarely pass a checksum; give every whole frame a matching one so the decoders
// of keys and values see the bytes too.
std::vector<uint8_t> withChecksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  size_t offset = 0;
  while (offset + 8 <= bytes.size()) {
    uint32_t length;
    std::memcpy(&length, bytes.data() + offset, 4);
    if (length < 8 || length > bytes.size() - offset) break;
    const uint32_t crc = quorvel::vurn::Crc32::compute(bytes.data(), offset, length - 4);
    std::memcpy(bytes.data() + offset + length - 4, &crc, 4);
    offset += length;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel::vurn;
  const std::string& dir = fuzzDirectory();
  // The first byte chooses whether the checksums are fixed up.
  std::vector<uint8_t> bytes;
  if (size > 0 && (data[0] & 1) != 0) {
    bytes = withChecksums(data + 1, size - 1);
  } else {
    bytes.assign(data, data + size);
  }
  for (bool lazy : {false, true}) {
    std::filesystem::remove(dir + "/box.vurnc");
    // Recovery keeps every cut-off tail beside the box; do not let them pile up.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".damaged") std::filesystem::remove(entry.path());
    }
    {
      std::ofstream out(dir + "/box.vurn", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    VurnImpl store;
    store.init(dir);
    try {
      if (lazy) {
        auto& box = store.openLazyBox("box");
        for (const Key& key : box.keys()) {
          try {
            box.get(key);
          } catch (const std::exception&) {
            // an undecodable value in a lazy box fails its read only
          }
        }
        box.put("fuzz", Value(1));
        box.compact();
        box.close();
      } else {
        auto& box = store.openBox("box");
        size_t count = 0;
        box.forEach([&](const Key&, const Value&) { ++count; });
        if (count != box.length()) std::abort();
        box.put("fuzz", Value(1));
        box.deleteAll(box.keys());
        box.compact();
        box.close();
      }
    } catch (const std::exception&) {
      // refused input: fine
    }
  }
  return 0;
}
