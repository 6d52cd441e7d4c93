/*
 * Checks how the store maps adapters to type bytes and picks one for a value. Each test registers
 * small adapters with a store of its own, encodes an object and looks at the first byte, which
 * names the adapter that wrote it. Ids given by users are shifted up by 32, which keeps them apart
 * from the built-in adapters.
 */
#include <gtest/gtest.h>

#include "app/vurn/adapters/date_time_adapters.h"
#include "app/vurn/binary/binary_reader.h"
#include "app/vurn/binary/binary_writer.h"
#include "app/vurn/object/vurn_object.h"
#include "app/vurn/util/vurn_error.h"
#include "app/vurn/vurn_impl.h"
#include "tests/vurn/vurn_test_util.h"

namespace quorvel::testing {
namespace {

using vurn::Value;

struct Record : vurn::VurnObject {
  std::string name;
};
struct SpecialRecord : Record {};
struct OtherRecord : vurn::VurnObject {};

// One adapter for records with and without a name: the requires checks are settled at compile time
// for each T, so a type without the field still compiles. Such a type is written as an empty
// Value.
template <typename T>
class NameAdapter : public vurn::TypeAdapter<T> {
 public:
  explicit NameAdapter(int id) : id_(id) {}
  int typeId() const override { return id_; }
  std::shared_ptr<T> read(vurn::BinaryReader& reader) const override {
    auto record = std::make_shared<T>();
    if constexpr (requires { record->name; }) record->name = reader.read().asString();
    return record;
  }
  void write(vurn::BinaryWriter& writer, const T& value) const override {
    if constexpr (requires { value.name; }) {
      writer.write(value.name);
    } else {
      writer.write(Value());
    }
  }

 private:
  int id_;
};

// Only a VurnError is turned into text; another exception passes through and fails the test. The
// fixed text for no exception makes a missing error show up in the comparison.
std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const vurn::VurnError& error) {
    return error.message();
  }
  return "no error";
}

TEST(RegistryTest, UserTypeIdsTakeTypeBytes32To255) {
  vurn::VurnImpl store;
  store.registerAdapter(std::make_shared<NameAdapter<Record>>(0));
  store.registerAdapter(std::make_shared<NameAdapter<OtherRecord>>(223));
  EXPECT_EQ(encodeValue(store, Value::object(std::make_shared<Record>()))[0], 32);
  // 223 + 32 = 255 is the last value a byte holds, which is why 224 is refused in the next test.
  EXPECT_EQ(encodeValue(store, Value::object(std::make_shared<OtherRecord>()))[0], 255);
}

TEST(RegistryTest, RefusesIdsOutOfRangeAndDuplicates) {
  vurn::VurnImpl store;
  EXPECT_EQ(errorOf([&] { store.registerAdapter(std::make_shared<NameAdapter<Record>>(224)); }),
            "TypeId 224 not allowed.");
  EXPECT_EQ(errorOf([&] { store.registerAdapter(std::make_shared<NameAdapter<Record>>(-1)); }),
            "TypeId -1 not allowed.");
  EXPECT_FALSE(store.isAdapterRegistered(5));
  store.registerAdapter(std::make_shared<NameAdapter<Record>>(5));
  EXPECT_TRUE(store.isAdapterRegistered(5));
  EXPECT_EQ(errorOf([&] { store.registerAdapter(std::make_shared<NameAdapter<OtherRecord>>(5)); }),
            "There is already a TypeAdapter for typeId 5.");
  EXPECT_EQ(errorOf([&] { store.isAdapterRegistered(300); }), "TypeId 300 not allowed.");
  // The first adapter stays.
  EXPECT_EQ(encodeValue(store, Value::object(std::make_shared<Record>()))[0], 37);
}

TEST(RegistryTest, UserId16DoesNotMeetTheBuiltInAdapter) {
  vurn::VurnImpl store;
  store.registerAdapter(std::make_shared<NameAdapter<Record>>(16));
  // User id 16 is filed under 16 + 32 = 48, while the adapter itself still reports 16. Internal id
  // 16 stays with the built-in date adapter.
  EXPECT_EQ(store.findAdapterForTypeId(48)->adapter->typeId(), 16);
  EXPECT_EQ(store.findAdapterForTypeId(16)->adapter->valueType(),
            std::type_index(typeid(vurn::DateTimeWithoutTZ)));
}

TEST(RegistryTest, SubtypeIsWrittenByTheFirstAdapterItBelongsTo) {
  vurn::VurnImpl store;
  store.registerAdapter(std::make_shared<NameAdapter<OtherRecord>>(1));
  store.registerAdapter(std::make_shared<NameAdapter<Record>>(2));
  auto special = std::make_shared<SpecialRecord>();
  special->name = "s";
  const Bytes bytes = encodeValue(store, Value::object(special));
  // The adapter with id 1 came first but does not fit a SpecialRecord, so the one for its base
  // writes it: 2 + 32 = 34. Reading back therefore yields a Record, with the name kept.
  EXPECT_EQ(bytes[0], 34);
  auto back = decodeValue(store, bytes).as<Record>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "s");
  // An exact adapter registered later wins over the subtype match.
  store.registerAdapter(std::make_shared<NameAdapter<SpecialRecord>>(3));
  EXPECT_EQ(encodeValue(store, Value::object(special))[0], 35);
}

}  // namespace
}  // namespace quorvel::testing
