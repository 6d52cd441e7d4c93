#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

#include "app/common/note_body/note_delta.h"
#include "app/common/rich_text/auto_formats.h"
#include "app/common/state/change_notifier.h"

namespace quorvel {

// Base and extent in document positions (UTF-16 units); extent before base is a backwards
// selection.
struct TextSelection {
  size_t base = 0;
  size_t extent = 0;

  static TextSelection collapsed(size_t at) { return {at, at}; }
  size_t start() const { return base < extent ? base : extent; }
  size_t end() const { return base < extent ? extent : base; }
  bool isCollapsed() const { return base == extent; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// Where a change came from: typed or formatted here (kept in the history), replayed by undo or
// redo, or taken from elsewhere (not kept, the history is mapped through it).
enum class ChangeSource { local, history, remote };

struct RichTextChange {
  NoteDelta change;  // empty when only the selection moved
  ChangeSource source = ChangeSource::local;
  bool textChanged = false;
  bool formatChanged = false;
  bool selectionChanged = false;
};

// Attribute keys that belong to a whole line (kept on its closing newline).
bool isLineAttribute(std::string_view key);

// A document being edited: its delta, the selection, an undo history that groups typing, and
// change notifications. `addListener` fires on every change (text, format, selection);
// `signalChange` tells what changed.
class RichTextController : public ChangeNotifier {
 public:
  // Edits closer together than this fall into one undo step.
  static constexpr int64_t kGroupMicroseconds = 500'000;

  // A document always ends with a newline; one without gets it.
  explicit RichTextController(NoteDelta document = NoteDelta::parse(kEmptyNoteBody),
                              std::vector<AutoFormat> autoFormats = {});

  const NoteDelta& document() const { return document_; }
  // Length including the closing newline.
  size_t length() const { return length_; }
  std::string plainText() const;
  // The text of start .. end in UTF-16 units, an embed as U+FFFC.
  std::u16string textBetween(size_t start, size_t end) const;
  const TextSelection& selection() const { return selection_; }

  // Applies `change` to the document. A local change goes into the history (grouped with the
  // previous one when close in time); a remote one is not undoable, and the history is carried
  // across it. The selection becomes `selectionAfter`, else it is carried through the change.
  void compose(const NoteDelta& change, std::optional<TextSelection> selectionAfter = std::nullopt,
               ChangeSource source = ChangeSource::local);

  void setSelection(TextSelection selection);
  // Replaces `length` positions at `index` with `text`, styled like the text before it (or the
  // pending style at the cursor); the cursor goes after it unless given.
  void replaceText(size_t index, size_t length, std::string_view text,
                   std::optional<TextSelection> selectionAfter = std::nullopt);
  // What the user typed (or pasted) over `length` positions at `index`: the replacement followed
  // by the automatic formats. A newline on an empty list line leaves the list instead.
  void typeText(size_t index, size_t length, std::string_view text);
  const std::vector<AutoFormat>& autoFormats() const { return autoFormats_; }
  void insertEmbed(size_t index, const OrderedJson& embed);
  // Inline attributes go on the range, line attributes on every line it touches. A `null` value
  // removes the key. On a collapsed selection inline attributes wait for the next typed text.
  void formatText(size_t index, size_t length, const DeltaAttributes& attributes);
  void formatSelection(const DeltaAttributes& attributes);
  // The attributes every position of the range has (for a collapsed selection, the character
  // before it and its line), with the pending style on top.
  DeltaAttributes styleAt(TextSelection selection) const;
  DeltaAttributes selectionStyle() const { return styleAt(selection_); }

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  void undo();
  void redo();
  // The next local change starts a new undo step.
  void sealHistory() { sealed_ = true; }
  void clearHistory();

  // The attributes of the line holding `index` (those of its closing newline), and where the
  // line starts and ends (the newline's position).
  DeltaAttributes lineAttributesAt(size_t index) const;
  size_t lineStart(size_t index) const;
  size_t lineEnd(size_t index) const;
  // The run of text around `index` whose inline `key` has the same value as at `index` (a link
  // and its whole address): start and end, equal when `index` has no such attribute.
  std::pair<size_t, size_t> attributeRunAt(size_t index, std::string_view key) const;

  sigc::signal<void(const RichTextChange&)>& signalChange() { return changeSignal_; }

 private:
  struct Step {
    NoteDelta redo;
    NoteDelta undo;
    TextSelection selectionBefore;
    TextSelection selectionAfter;
  };

  void apply(const NoteDelta& change, std::optional<TextSelection> selectionAfter,
             ChangeSource source);
  void record(const NoteDelta& change, const NoteDelta& inverse, TextSelection before,
              TextSelection after);
  void replay(std::vector<Step>& from, std::vector<Step>& to, bool undoing);
  TextSelection clamped(TextSelection selection) const;

  NoteDelta document_;
  size_t length_ = 0;
  std::vector<AutoFormat> autoFormats_;
  TextSelection selection_;
  DeltaAttributes pendingStyle_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  bool sealed_ = true;
  int64_t lastRecordAt_ = 0;
  sigc::signal<void(const RichTextChange&)> changeSignal_;
};

}  // namespace quorvel
