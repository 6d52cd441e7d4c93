#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/models/document_item.h"
#include "app/models/event_item.h"
#include "app/models/note.h"
#include "app/models/task.h"
#include "app/models/task_list.h"

namespace quorvel {

// One finished file of the archive.
struct ExportEntry {
  std::string path;
  std::string bytes;

  friend bool operator==(const ExportEntry&, const ExportEntry&) = default;
};

// A note still to be written as Markdown.
struct ExportNote {
  std::string path;  // ends in ".md"
  std::string title;
  std::string contentJson;

  friend bool operator==(const ExportNote&, const ExportNote&) = default;
};

struct AccountExportPlan {
  // README.txt, tasks.csv, tasks.json, events.csv, events.json.
  std::vector<ExportEntry> entries;
  // One per kept note, in the order given.
  std::vector<ExportNote> notes;
};

// The pictures of one note while its Markdown is written.
struct NotePictureFiles {
  explicit NotePictureFiles(const std::set<std::string>& onDeviceSources)
      : onDevice(onDeviceSources) {}

  // Sources that exist as managed files on this device; shared by all notes of an export.
  const std::set<std::string>& onDevice;
  // Archive path and source of each device picture, in embed order.
  std::vector<std::pair<std::string, std::string>> pictures;
  // Archive paths of the pictures that cannot be included, in embed order.
  std::vector<std::string> missing;
};

// Id to name.
using ExportNameMap = std::map<std::string, std::string, std::less<>>;

// The contents of the account export archive. Pure: the caller gathers the records and writes
// the zip.
class AccountExport {
 public:
  using Tasks = std::vector<std::shared_ptr<const TaskItem>>;
  using Notes = std::vector<std::shared_ptr<const Note>>;
  using Events = std::vector<std::shared_ptr<const EventItem>>;
  using Lists = std::vector<std::shared_ptr<const TaskList>>;

  static constexpr size_t kDefaultSegmentLength = 80;
  static constexpr size_t kDocumentSegmentLength = 255;

  // Records with a deletion mark are left out; the others keep their order. README.txt carries
  // the current local time.
  static AccountExportPlan plan(const Events& events, const Lists& noteLists, const Notes& notes,
                                const ExportNameMap& tagNames, const Lists& taskLists,
                                const Tasks& tasks);

  static std::string tasksCsv(const Tasks& tasks, const ExportNameMap& listNames,
                              const ExportNameMap& tagNames);
  static std::string eventsCsv(const Events& events);

  // One path segment: never empty, never only dots, no character a file system or a zip reader
  // would take as structure.
  static std::string safeSegment(std::string_view text, size_t maxLength = kDefaultSegmentLength);
  // `path`, or the first of "base (2).ext", "base (3).ext"… that `used` does not hold; the result
  // is added to `used`.
  static std::string uniquePath(const std::string& path, std::set<std::string>& used);

  // The note's Markdown entry followed by the pictures its body carries as data URIs; the device
  // pictures and the missing ones go into `files`.
  static std::vector<ExportEntry> noteFiles(const ExportNote& note, NotePictureFiles& files);

  // "documents/<list>/<file name>", unique in `used`. `listNames` holds the document lists
  // without a deletion mark.
  static std::string documentPath(const DocumentItem& document, const ExportNameMap& listNames,
                                  std::set<std::string>& used);
};

// The text of "documents/MISSING.txt".
std::string accountExportMissingNote(const std::vector<std::string>& missingPaths);

}  // namespace quorvel
