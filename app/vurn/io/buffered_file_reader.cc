#include "app/vurn/io/buffered_file_reader.h"

#include <cstring>

namespace quorvel::vurn {

BufferedFileReader::BufferedFileReader(FileHandle& file, size_t bufferSize, int64_t startPosition)
    : file_(file), buffer_(bufferSize), readTotal_(startPosition) {}

size_t BufferedFileReader::loadBytes(size_t count) {
  const size_t available = this->available();
  if (available >= count) return available;
  if (buffer_.size() < count) {
    std::vector<uint8_t> grown(count);
    std::memcpy(grown.data(), buffer_.data() + offset_, available);
    buffer_ = std::move(grown);
  } else if (available > 0) {
    std::memmove(buffer_.data(), buffer_.data() + offset_, available);
  }
  offset_ = 0;
  const size_t read =
      file_.readAt(buffer_.data() + available, buffer_.size() - available, readTotal_);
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
  position_ += static_cast<int64_t>(builder_.size());
  builder_.clear();
}

}  // namespace quorvel::vurn
