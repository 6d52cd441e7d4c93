#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/note_body/note_delta.h"
#include "app/common/rich_text/rich_text_controller.h"
#include "app/models/note.h"

namespace quorvel::ui {

// What the note editor works on apart from its widgets. No GTK here: the sheet drives these, and
// they are what its behaviour rests on.

// The automatic formats of every note editor.
std::vector<AutoFormat> noteEditorAutoFormats();

// A body as the editor reads it: a blank text is an empty document, a JSON list a document, and
// anything else none.
std::optional<NoteDelta> noteDocumentFrom(std::string_view body);
// The same, an empty document in place of none.
NoteDelta loadNoteDocument(std::string_view body);

// The six values compared to tell unsaved changes: trimmed title, body, importance, colour key,
// project id and the tag ids joined with "|".
using NoteSnapshot = std::vector<std::string>;
enum NoteSnapshotField {
  kSnapTitle,
  kSnapBody,
  kSnapImportance,
  kSnapColor,
  kSnapProject,
  kSnapTags
};
NoteSnapshot noteSnapshot(std::string_view title, const std::string& body,
                          TaskImportance importance, std::optional<int64_t> colorKey,
                          const std::optional<std::string>& projectId,
                          const std::vector<std::string>& tagIds);
// A stored note's snapshot, its body read and written again (kept as stored when unreadable).
NoteSnapshot noteSnapshotOf(const Note& note);

// The stored note's fields as the sheet last saw them (not trimmed, not normalised).
struct NoteStoredFields {
  std::string title;
  std::string body;
  std::optional<int64_t> colorKey;
  TaskImportance importance = TaskImportance::none;
  std::optional<std::string> projectId;
  std::string tags;
  static NoteStoredFields of(const Note& note);
  friend bool operator==(const NoteStoredFields&, const NoteStoredFields&) = default;
};

std::string joinTagIds(const std::vector<std::string>& ids);

// Where a selection of `oldDoc` lies in `newDoc`: both ends mapped through the difference of the
// two documents (text inserted right at an end leaves it in place), clamped into the new document.
TextSelection carriedSelection(TextSelection selection, const NoteDelta& oldDoc,
                               const NoteDelta& newDoc);

// The change that turns the file pictures of `doc` named in `dataUris` into data pictures; empty
// when none matches.
NoteDelta imageSourcesChange(const NoteDelta& doc,
                             const std::map<std::string, std::string>& dataUris);

// ---- Pictures in the document (each a local editor change)

// The picture embed at `offset`, or none when that position holds something else.
std::optional<OrderedJson> noteImageAt(const RichTextController& controller, size_t offset);

struct NoteImageEdit {
  std::optional<double> width{};
  std::optional<double> height{};
  std::optional<double> offsetX{};
  std::optional<double> offsetY{};
  std::optional<int> turns{};
};
// Rewrites the picture at `offset` (sizes clamped to 80..900 and 60..900, offsets as given,
// turns modulo 4). False when no picture is there.
bool editNoteImage(RichTextController& controller, size_t offset, const NoteImageEdit& edit);
// Removes the picture at `offset`, the caret left there. False when no picture is there.
bool removeNoteImage(RichTextController& controller, size_t offset);
// Puts a new picture in place of the selection, on its own line; typing goes on below it.
void insertNoteImage(RichTextController& controller, std::string_view dataUri);

// How a stored picture is laid out in a line `lineWidth` wide.
struct NoteImageLayout {
  double width = 0;
  double height = 0;
  double offsetX = 0;
  double offsetY = 0;
};
NoteImageLayout layoutNoteImage(double storedWidth, double storedHeight, double storedOffsetX,
                                double storedOffsetY, double lineWidth);

enum class ImageDragKind { move, resizeRight, resizeBottom, resizeCorner };
// The picture edit of a drag `dx`, `dy` from its start geometry.
NoteImageEdit imageDragEdit(ImageDragKind kind, const NoteImageLayout& start, double dx, double dy);

// ---- Toolbar edits

// The style at the selection holds `key` with exactly this raw JSON value.
bool isNoteAttributeActive(const RichTextController& controller, std::string_view key,
                           std::string_view rawValue);
// Removes the attribute when active, else applies it.
void toggleNoteAttribute(RichTextController& controller, std::string_view key,
                         std::string_view rawValue);
// Level 1..6 sets a heading; anything else removes it.
void applyNoteHeading(RichTextController& controller, std::optional<int> level);
void changeNoteIndent(RichTextController& controller, bool increase);
// Replaces the remembered selection (capped before the closing newline) with `text`.
void insertNoteText(RichTextController& controller, TextSelection remembered,
                    std::string_view text);

// Where dictation writes: the partial results replace each other in place.
class NoteDictation {
 public:
  std::string prefix(const RichTextController& controller);
  void write(RichTextController& controller, std::string_view text);
  std::optional<size_t> anchor() const { return anchor_; }

 private:
  std::optional<size_t> anchor_;
  size_t length_ = 0;
};

// The "data" pictures' bytes a note may hold, the new one included.
inline constexpr int64_t kMostNoteImageBytes = 4'194'304;

}  // namespace quorvel::ui
