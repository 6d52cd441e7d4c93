// Encode and decode speed of the box store's value format: a 1 KiB record and a 1 MiB note body.

#include <benchmark/benchmark.h>

#include "app/vurn/binary/binary_reader_impl.h"
#include "app/vurn/binary/binary_writer_impl.h"
#include "app/vurn/vurn_impl.h"

namespace {

using quorvel::vurn::Value;

// Shaped like a stored record: a field count, then index and tagged value per field.
Value recordOfAboutOneKiB() {
  // Ends up with 25 elements: twelve index and value pairs, then one padding string.
  Value::List fields;
  for (int i = 0; i < 12; ++i) {
    fields.push_back(Value(i));
    // Each of the four kinds comes up three times; the text case, for instance, runs for i = 0, 4
    // and 8 with the letters a, e and i.
    switch (i % 4) {
      case 0:
        fields.push_back(Value("field text " + std::string(40, 'a' + i) + " é"));
        break;
      case 1:
        fields.push_back(
            Value(quorvel::DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + i)));
        break;
      case 2:
        fields.push_back(Value(Value::StringList{"tag-one", "tag-two", "tag-three"}));
        break;
      default:
        fields.push_back(Value(Value::IntList{1, 2, 3, 4, 5, 6}));
        break;
    }
  }
  fields.push_back(Value(std::string(300, 'x')));
  return Value(std::move(fields));
}

Value noteBodyOfOneMiB() {
  std::string body;
  while (body.size() < (1 << 20))
    body += "A line of a long note, with ünïcödé and emoji \xF0\x9F\x98\x80.\n";
  // Cutting at exactly 1,048,576 bytes can split a multi-byte character, so the loop below drops
  // trailing continuation bytes (0x80 to 0xBF) and lead bytes (0xC0 and up) until an ASCII byte is
  // last. A whole non-ASCII character at the end goes too, leaving the body valid UTF-8 but
  // possibly a few bytes short of 1 MiB.
  body.resize(1 << 20);
  while ((static_cast<unsigned char>(body.back()) & 0xC0) == 0x80 ||
         static_cast<unsigned char>(body.back()) >= 0xC0) {
    body.pop_back();
  }
  return Value(body);
}

void encode(benchmark::State& state, const Value& value) {
  quorvel::vurn::VurnImpl store;
  size_t bytes = 0;
  for (auto _ : state) {
    // A new writer per iteration keeps output from piling up across iterations; its construction
    // is part of the measured time.
    quorvel::vurn::BinaryWriterImpl writer(store);
    writer.write(value);
    bytes = writer.toBytes().size();
    benchmark::DoNotOptimize(writer.toBytes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}

void decode(benchmark::State& state, const Value& value) {
  quorvel::vurn::VurnImpl store;
  quorvel::vurn::BinaryWriterImpl writer(store);
  writer.write(value);
  // Encoding happens once, before the timed loop. The readers get a raw pointer into these bytes,
  // so they must outlive the loop.
  const auto bytes = writer.toBytes();
  for (auto _ : state) {
    quorvel::vurn::BinaryReaderImpl reader(bytes.data(), bytes.size(), store);
    Value read = reader.read();
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The value is built as an argument, before the timed loop starts, and lives until the call
// returns.
void BM_EncodeRecord1KiB(benchmark::State& state) { encode(state, recordOfAboutOneKiB()); }
void BM_DecodeRecord1KiB(benchmark::State& state) { decode(state, recordOfAboutOneKiB()); }
void BM_EncodeNote1MiB(benchmark::State& state) { encode(state, noteBodyOfOneMiB()); }
void BM_DecodeNote1MiB(benchmark::State& state) { decode(state, noteBodyOfOneMiB()); }

BENCHMARK(BM_EncodeRecord1KiB);
BENCHMARK(BM_DecodeRecord1KiB);
BENCHMARK(BM_EncodeNote1MiB);
BENCHMARK(BM_DecodeNote1MiB);

}  // namespace
