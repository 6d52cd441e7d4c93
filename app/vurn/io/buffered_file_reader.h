#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/vurn/io/file_system.h"

namespace quorvel::vurn {

// Reads a file forward through a buffer; the buffer grows only to hold one request larger than it.
class BufferedFileReader {
 public:
  static constexpr size_t kDefaultBufferSize = 64000;

  explicit BufferedFileReader(FileHandle& file, size_t bufferSize = kDefaultBufferSize,
                              int64_t startPosition = 0);

  // Makes at least n bytes available when the file has them; returns the bytes available.
  size_t loadBytes(size_t count);

  const uint8_t* data() const { return buffer_.get() + offset_; }
  size_t available() const { return limit_ - offset_; }
  void advance(size_t count) { offset_ += count; }
  // The file position of the next unread byte.
  int64_t filePosition() const { return readTotal_ - static_cast<int64_t>(available()); }

 private:
  FileHandle& file_;
  // Left uninitialised and made on the first load: a start opens dozens of mostly empty boxes, and
  // zeroing a buffer each cost more than reading them.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_;
  size_t limit_ = 0;
  size_t offset_ = 0;
  int64_t readTotal_;
};

// Collects bytes and writes them in chunks of at least the threshold.
class BufferedFileWriter {
 public:
  static constexpr size_t kFlushThreshold = 64000;

  explicit BufferedFileWriter(FileHandle& file) : file_(file) {}

  void append(const uint8_t* data, size_t count);
  void flush();
  int64_t written() const { return position_; }

 private:
  FileHandle& file_;
  std::vector<uint8_t> builder_;
  int64_t position_ = 0;
};

}  // namespace quorvel::vurn
