#include "app/vurn/io/frame_helper.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/vurn/binary/binary_reader_impl.h"
#include "app/vurn/box/keystore.h"
#include "app/vurn/io/buffered_file_reader.h"

namespace quorvel::vurn {

const ResolvedAdapter* NullTypeRegistry::findAdapterForValue(const Value&) const {
  throw std::logic_error("The keys-only reader decodes no values.");
}
const ResolvedAdapter* NullTypeRegistry::findAdapterForTypeId(int) const {
  throw std::logic_error("The keys-only reader decodes no values.");
}
bool NullTypeRegistry::isAdapterRegistered(int) const {
  throw std::logic_error("The keys-only reader decodes no values.");
}

int64_t FrameHelper::framesFromBytes(const uint8_t* data, size_t size, const TypeRegistry& registry,
                                     const FrameSink& sink) {
  BinaryReaderImpl reader(data, size, registry);
  while (reader.availableBytes() > 0) {
    const auto start = static_cast<int64_t>(reader.offset());
    std::optional<Frame> frame = reader.readFrame(false, start);
    if (!frame) return start;
    sink(std::move(*frame));
  }
  return -1;
}

namespace {

const NullTypeRegistry kNullRegistry;

// Gathers frames for Keystore::load, each read straight into its node.
struct FrameCollector {
  explicit FrameCollector(Keystore& keystore) : frames(keystore) {}

  Keystore::Loader frames;

  Frame& slot() { return frames.add(); }
  void keep() { frames.keepLast(); }
  void drop() { frames.dropLast(); }
};

// Hands each frame to a sink.
struct SinkCollector {
  const FrameSink& sink;
  Frame frame;

  Frame& slot() {
    frame = Frame();
    return frame;
  }
  void keep() { sink(std::move(frame)); }
  void drop() {}
};

}  // namespace

int64_t FrameHelper::framesFromBytes(const uint8_t* data, size_t size, Keystore& keystore,
                                     const TypeRegistry& registry) {
  FrameCollector collector(keystore);
  BinaryReaderImpl reader(data, size, registry);
  int64_t result = -1;
  while (reader.availableBytes() > 0) {
    const auto start = static_cast<int64_t>(reader.offset());
    if (!reader.readFrameInto(collector.slot(), false, start)) {
      collector.drop();
      result = start;
      break;
    }
    collector.keep();
  }
  keystore.load(collector.frames);
  return result;
}

namespace {

// Whole frames, one at a time, from a buffered reader; values are decoded unless `lazy`.
template <typename Collector>
int64_t readFrames(BufferedFileReader& buffered, int64_t fileLength, const TypeRegistry& registry,
                   bool lazy, Collector& collector) {
  buffered.loadBytes(4);
  while (true) {
    const int64_t frameStart = buffered.filePosition();
    if (buffered.available() < 4) {
      const size_t available = buffered.loadBytes(4);
      if (available == 0) return -1;
      if (available < 4) return frameStart;
    }
    uint32_t length;
    std::memcpy(&length, buffered.data(), 4);
    // A length past the end of the file is a cut frame; never grow the buffer for it.
    if (length < kMinFrameLength || length > fileLength - frameStart) return frameStart;
    if (buffered.available() < length) {
      if (buffered.loadBytes(length) < length) return frameStart;
    }
    BinaryReaderImpl reader(buffered.data(), length, registry);
    if (!reader.readFrameInto(collector.slot(), lazy, frameStart)) {
      collector.drop();
      return frameStart;
    }
    collector.keep();
    buffered.advance(length);
  }
}

// Opens the file, runs `read` over a buffered reader of it and closes the file either way.
int64_t withBufferedFile(FileSystem& fs, const std::filesystem::path& path, size_t bufferSize,
                         const std::function<int64_t(BufferedFileReader&, int64_t)>& read) {
  auto file = fs.open(path, FileSystem::Mode::kRead);
  try {
    BufferedFileReader buffered(*file, bufferSize);
    const int64_t result = read(buffered, file->length());
    file->close();
    return result;
  } catch (...) {
    file->close();
    throw;
  }
}

// Large enough that a read call costs little per frame, small enough to stay in the cache;
// reading the whole file at once would first fault in and zero as much memory as the file.
constexpr size_t kFullReadBuffer = size_t{1} << 20;
constexpr int64_t kBytesPerFrameGuess = 128;

}  // namespace

int64_t FrameIoHelper::framesFromFile(FileSystem& fs, const std::filesystem::path& path,
                                      Keystore& keystore, const TypeRegistry& registry) {
  FrameCollector collector(keystore);
  const int64_t result = withBufferedFile(
      fs, path, kFullReadBuffer, [&](BufferedFileReader& buffered, int64_t length) {
        // A list of pointers: over-reserving costs little, and spares the copies of a growing
        // list.
        collector.frames.reserve(static_cast<size_t>(length / kBytesPerFrameGuess));
        return readFrames(buffered, length, registry, false, collector);
      });
  keystore.load(collector.frames);
  return result;
}

int64_t FrameIoHelper::keysFromFile(FileSystem& fs, const std::filesystem::path& path,
                                    const FrameSink& sink) {
  SinkCollector collector{sink, Frame()};
  return withBufferedFile(fs, path, BufferedFileReader::kDefaultBufferSize,
                          [&](BufferedFileReader& buffered, int64_t length) {
                            return readFrames(buffered, length, kNullRegistry, true, collector);
                          });
}

int64_t FrameIoHelper::keysFromFile(FileSystem& fs, const std::filesystem::path& path,
                                    Keystore& keystore, const TypeRegistry& registry) {
  FrameCollector collector(keystore);
  const int64_t result =
      withBufferedFile(fs, path, BufferedFileReader::kDefaultBufferSize,
                       [&](BufferedFileReader& buffered, int64_t length) {
                         return readFrames(buffered, length, registry, true, collector);
                       });
  keystore.load(collector.frames);
  return result;
}

}  // namespace quorvel::vurn
