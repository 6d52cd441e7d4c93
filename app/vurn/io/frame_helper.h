#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/vurn/binary/frame.h"
#include "app/vurn/io/file_system.h"
#include "app/vurn/registry/type_registry.h"

namespace quorvel::vurn {

class Keystore;

// Receives each good frame in file order.
using FrameSink = std::function<void(Frame&& frame)>;

// Registry of the keys-only reader: it never decodes a value, so any lookup is a fault.
class NullTypeRegistry : public TypeRegistry {
 public:
  const ResolvedAdapter* findAdapterForValue(const Value& value) const override;
  const ResolvedAdapter* findAdapterForTypeId(int typeId) const override;
  bool isAdapterRegistered(int typeId) const override;
};

// Reads whole box files. Each reader returns -1 when every byte formed good frames, else the
// offset of the first bad frame; a frame whose checksum matches but cannot be decoded throws.
class FrameHelper {
 public:
  static int64_t framesFromBytes(const uint8_t* data, size_t size, const TypeRegistry& registry,
                                 const FrameSink& sink);
  static int64_t framesFromBytes(const uint8_t* data, size_t size, Keystore& keystore,
                                 const TypeRegistry& registry);
};

class FrameIoHelper : public FrameHelper {
 public:
  // Reads the file forward through a 1 MiB buffer and decodes every frame with its value.
  static int64_t framesFromFile(FileSystem& fs, const std::filesystem::path& path,
                                Keystore& keystore, const TypeRegistry& registry);
  // Reads through a 64000-byte buffer and decodes keys only, making lazy frames. The registry
  // serves only to tell how deep a value nests (see BinaryReaderImpl::readFrame); without one,
  // adapter values are not looked into.
  static int64_t keysFromFile(FileSystem& fs, const std::filesystem::path& path,
                              const FrameSink& sink);
  static int64_t keysFromFile(FileSystem& fs, const std::filesystem::path& path, Keystore& keystore,
                              const TypeRegistry& registry);
};

}  // namespace quorvel::vurn
