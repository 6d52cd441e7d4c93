/*
 * Gives box tests a store that can be closed and reopened over one temporary directory, with a
 * fault-injecting file system underneath. Set-up fixes the directory and opens the first store; a
 * test then reopens it to see what really reached the disk, and each new store gets the same file
 * system and record adapter. The free helpers turn a thrown error into a string, collect the files
 * with the .damaged extension and run the dump tool on a box file.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/vurn/binary/binary_reader.h"
#include "app/vurn/binary/binary_writer.h"
#include "app/vurn/object/vurn_object.h"
#include "app/vurn/util/vurn_error.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"
#include "tests/vurn/fault_file_system.h"

// The fixture of the box tests: a store root over a temporary directory and a fault-injecting
// file system, and a record type with its adapter.

namespace quorvel::testing {
namespace {

using vurn::Key;
using vurn::Value;

struct Task : vurn::VurnObject {
  std::string title;
};

class TaskAdapter : public vurn::TypeAdapter<Task> {
 public:
  int typeId() const override { return 5; }
  std::shared_ptr<Task> read(vurn::BinaryReader& reader) const override {
    auto task = std::make_shared<Task>();
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
      const int index = reader.readByte();
      // The value is read before the index is tested, so an unknown field is still consumed and
      // the reader stays at the start of the next pair.
      Value value = reader.read();
      if (index == 0) task->title = value.asString();
    }
    return task;
  }
  void write(vurn::BinaryWriter& writer, const Task& task) const override {
    // One field, then its index and value: the count and pairs that read() walks through.
    writer.writeByte(1);
    writer.writeByte(0);
    writer.write(task.title);
  }
};

// An exception of another type gets the prefix "other: ", so a test that expects a VurnError
// message cannot pass on it by accident.
inline std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const vurn::VurnError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return std::string("other: ") + error.what();
  }
  return "no error";
}

class BoxTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    dir_ = (tempPath() / "vurn").string();
    reopenStore();
  }

  // A fresh store root over the same directory, as after a restart.
  vurn::VurnImpl& reopenStore() {
    // Only boxes under these three names are closed before the old store goes away; a test that
    // uses another name has to close its box itself.
    if (store_) {
      for (const char* name : {"box", "tasks", "lazy"}) {
        if (auto* box = store_->getBoxWithoutCheckInternal(name)) box->close();
      }
    }
    // This destroys the previous store, so a reference returned by an earlier call must not be
    // used afterwards.
    store_ = std::make_unique<vurn::VurnImpl>();
    store_->registerAdapter(std::make_shared<TaskAdapter>());
    store_->init(dir_, fs_);
    return *store_;
  }

  std::filesystem::path file(const std::string& name) const { return dir_ + "/" + name; }
  std::map<Key, Value> contents(vurn::BoxImpl& box) {
    std::map<Key, Value> map;
    box.forEach([&](const Key& key, const Value& value) { map.emplace(key, value); });
    return map;
  }

  std::string dir_;
  // Declared before store_ and therefore destroyed after it, since the store is initialised with
  // this object.
  FaultFileSystem fs_;
  std::unique_ptr<vurn::VurnImpl> store_;
};

inline std::vector<std::filesystem::path> damagedFiles(const std::string& dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".damaged") found.push_back(entry.path());
  }
  return found;
}

// What the dump tool prints for a box file; empty when it did not exit with 0.
inline std::string dumpOf(const std::filesystem::path& path) {
  const std::string command = std::string(QUORVEL_BIN_DIR) + "/vurn_dump " + path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // Output collected before a failure is dropped, so a partial dump never looks like a result.
  return ::pclose(pipe) == 0 ? out : std::string();
}

}  // namespace
}  // namespace quorvel::testing
