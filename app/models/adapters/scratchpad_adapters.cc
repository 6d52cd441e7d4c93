#include "app/models/adapters/scratchpad_adapters.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {

using S = ScratchpadStroke;
using B = ScratchpadBlock;
using P = ScratchpadPage;

// A stroke's points are stored as one list of numbers, x and y in turn: a record per point made
// a page of a few thousand points slow to open. Stores written before hold a list of point
// records, which still reads.
vurn::Value packedPoints(const std::vector<ScratchpadPoint>& points) {
  vurn::Value::DoubleList numbers;
  numbers.reserve(points.size() * 2);
  for (const ScratchpadPoint& point : points) {
    numbers.push_back(point.x);
    numbers.push_back(point.y);
  }
  return vurn::Value(std::move(numbers));
}

std::vector<ScratchpadPoint> storedPoints(const RecordFields& fields, int index) {
  const vurn::Value* value = fields.stored(index);
  if (value == nullptr || value->kind() != vurn::Value::Kind::kDoubleList) {
    return fields.required<std::vector<ScratchpadPoint>>(index);
  }
  const vurn::Value::DoubleList& numbers = value->asDoubleList();
  if (numbers.size() % 2 != 0) fields.fail(index, "holds an odd count of coordinates");
  std::vector<ScratchpadPoint> points(numbers.size() / 2);
  for (size_t i = 0; i < points.size(); ++i) points[i] = {numbers[2 * i], numbers[2 * i + 1]};
  return points;
}

}  // namespace

const RecordLayout<ScratchpadPoint>& scratchpadPointLayout() {
  // clang-format off
  static const auto table = recordTable<ScratchpadPoint>(
      "ScratchpadPoint",
      field::required(0, &ScratchpadPoint::x),
      field::required(1, &ScratchpadPoint::y));
  // clang-format on
  return table;
}

const RecordLayout<ScratchpadStroke>& scratchpadStrokeLayout() {
  // clang-format off
  static const auto table = recordTable<S>(
      "ScratchpadStroke",
      field::required(0, &S::id),
      field::required(1, &S::colorValue),
      field::required(2, &S::width),
      field::custom(3, [](const RecordFields& f, S& stroke) { stroke.points = storedPoints(f, 3); },
                    [](const S& stroke) { return packedPoints(stroke.points); }));
  // clang-format on
  return table;
}

const RecordLayout<ScratchpadBlock>& scratchpadBlockLayout() {
  // clang-format off
  static const auto table = recordTable<B>(
      "ScratchpadBlock",
      field::required(0, &B::id),
      field::required(1, &B::type),
      field::required(2, &B::createdAt),
      field::required(3, &B::updatedAt),
      field::required(4, &B::text),
      field::required(5, &B::strokes),
      field::required(6, &B::filePath),
      field::required(7, &B::fileName),
      field::required(8, &B::mimeType),
      field::required(9, &B::fileSize),
      field::orDefault(10, &B::storagePath, std::string()),
      field::nullable(11, &B::fileHash),
      field::nullable(12, &B::deletedAt));
  // clang-format on
  return table;
}

const RecordLayout<ScratchpadPage>& scratchpadPageLayout() {
  // clang-format off
  static const auto table = recordTable<P>(
      "ScratchpadPage",
      field::required(0, &P::id),
      field::required(1, &P::name),
      field::required(2, &P::createdAt),
      field::required(3, &P::updatedAt),
      field::required(4, &P::blocks),
      field::nullable(5, &P::deletedAt),
      field::orDefault(6, &P::version, int64_t{1}),
      field::nullable(7, &P::syncedAt),
      field::nullable(8, &P::projectId));
  // clang-format on
  return table;
}

}  // namespace quorvel
