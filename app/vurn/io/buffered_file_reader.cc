/*
 * Buffers forward reads and appended writes. The reader's unread bytes lie between offset_ and
 * limit_, and readTotal_ is the file position after the last byte fetched. The writer's remainder
 * below the threshold reaches the file only through an explicit flush.
 */
#include "app/vurn/io/buffered_file_reader.h"

#include <algorithm>
#include <cstring>

namespace quorvel::vurn {

BufferedFileReader::BufferedFileReader(FileHandle& file, size_t bufferSize, int64_t startPosition)
    : file_(file), capacity_(bufferSize), readTotal_(startPosition) {}

size_t BufferedFileReader::loadBytes(size_t count) {
  const size_t available = this->available();
  if (available >= count) return available;
  if (!buffer_ || capacity_ < count) {
    capacity_ = std::max(capacity_, count);
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity_]);
    if (available > 0) std::memcpy(grown.get(), buffer_.get() + offset_, available);
    buffer_ = std::move(grown);
  } else if (available > 0) {
    // The two ranges can overlap, which memcpy does not allow.
    std::memmove(buffer_.get(), buffer_.get() + offset_, available);
  }
  offset_ = 0;
  // Fills all free space, not just the request; at the end of the file the result can stay below
  // count.
  const size_t read = file_.readAt(buffer_.get() + available, capacity_ - available, readTotal_);
  limit_ = available + read;
  readTotal_ += static_cast<int64_t>(read);
  return limit_;
}

void BufferedFileWriter::append(const uint8_t* data, size_t count) {
  builder_.insert(builder_.end(), data, data + count);
  if (builder_.size() >= kFlushThreshold) flush();
}

void BufferedFileWriter::flush() {
  if (builder_.empty()) return;
  file_.writeAt(builder_.data(), builder_.size(), position_);
  // Advanced only after the write returns, so a throw leaves bytes and position unchanged.
  position_ += static_cast<int64_t>(builder_.size());
  builder_.clear();
}

}  // namespace quorvel::vurn
