/*
 * Works on a note's rich text without widgets: it reads stored bodies, builds the values compared
 * for unsaved changes, and edits pictures, formats and text through a RichTextController. Picture
 * edits build a change of retain, remove and insert steps and hand it to compose, while other
 * edits go through replaceText and formatSelection. Positions count UTF-16 units, a picture takes
 * one position, and insertions are capped before the closing newline. NoteDictation alone keeps
 * state between calls: prefix must set its anchor before write has any effect.
 */
#include "app/ui/components/notes/note_editor_state.h"

#include <algorithm>
#include <cmath>

#include "app/common/note_body/note_images.h"
#include "app/common/rich_text/delta_algebra.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

namespace quorvel::ui {

std::vector<AutoFormat> noteEditorAutoFormats() {
  return {AutoFormat::links, AutoFormat::inlineShortcuts, AutoFormat::lineShortcuts,
          AutoFormat::textDirection};
}

std::optional<NoteDelta> noteDocumentFrom(std::string_view body) {
  if (trimUnicode(body).empty()) return NoteDelta::parse(kEmptyNoteBody);
  return NoteDelta::tryParse(body);
}

NoteDelta loadNoteDocument(std::string_view body) {
  // An unreadable body ends up as the same empty document as a blank one, so a caller that must
  // tell them apart has to use noteDocumentFrom.
  auto doc = noteDocumentFrom(body);
  return doc ? std::move(*doc) : NoteDelta::parse(kEmptyNoteBody);
}

std::string joinTagIds(const std::vector<std::string>& ids) {
  std::string joined;
  for (size_t i = 0; i < ids.size(); ++i) {
    // The given order is kept, so the same tags in another order count as a change: a, b gives
    // "a|b" and b, a gives "b|a".
    if (i) joined += '|';
    joined += ids[i];
  }
  return joined;
}

NoteSnapshot noteSnapshot(std::string_view title, const std::string& body,
                          TaskImportance importance, std::optional<int64_t> colorKey,
                          const std::optional<std::string>& projectId,
                          const std::vector<std::string>& tagIds) {
  // The order must match NoteSnapshotField. A project id gets "=" in front so that an id which is
  // itself "-" becomes "=-" and is not taken for no project.
  return {std::string(trimUnicode(title)),
          body,
          std::to_string(static_cast<int>(importance)),
          colorKey ? std::to_string(*colorKey) : std::string("-"),
          projectId ? "=" + *projectId : std::string("-"),
          joinTagIds(tagIds)};
}

NoteSnapshot noteSnapshotOf(const Note& note) {
  std::string body = note.contentJson;
  // The body takes the same way through a controller as in the editor, so a mere difference in how
  // the stored JSON is written does not look like an edit.
  if (auto doc = noteDocumentFrom(note.contentJson))
    body = RichTextController(*doc).document().toJson();
  return noteSnapshot(note.title, body, note.importance, note.backgroundColorKey, note.projectId,
                      note.tagIds);
}

NoteStoredFields NoteStoredFields::of(const Note& note) {
  // Copied untouched, so that comparing two of these also shows changes that noteSnapshotOf would
  // trim or rewrite away.
  return {note.title,      note.contentJson, note.backgroundColorKey,
          note.importance, note.projectId,   joinTagIds(note.tagIds)};
}

TextSelection carriedSelection(TextSelection selection, const NoteDelta& oldDoc,
                               const NoteDelta& newDoc) {
  // At least 1, since newLength - 1 below would wrap round to a huge number for a length of 0.
  const size_t newLength = std::max<size_t>(newDoc.length(), 1);
  if (selection.end() == 0) return TextSelection::collapsed(0);
  // Base and extent are mapped separately, not as start and end, so a selection made backwards
  // stays backwards.
  size_t base = selection.base;
  size_t extent = selection.extent;
  try {
    NoteDelta change = diffDocuments(oldDoc, newDoc);
    base = transformPosition(change, base);
    extent = transformPosition(change, extent);
  } catch (...) {
    // An end that could not be mapped keeps its old value.
  }
  return {std::min(base, newLength - 1), std::min(extent, newLength - 1)};
}

NoteDelta imageSourcesChange(const NoteDelta& doc,
                             const std::map<std::string, std::string>& dataUris) {
  NoteDelta change;
  if (dataUris.empty()) return change;
  // Counts the length kept since the last replaced picture, because a retain is relative to the
  // step before it. Four characters, a picture, three characters and a picture give retain 4,
  // remove, embed, retain 3, remove, embed.
  uint64_t passed = 0;
  for (const DeltaOp& op : doc.ops()) {
    if (op.kind() == DeltaOpKind::insertEmbed && op.embedType() == "image") {
      auto embed = op.embed();
      if (embed && embed->is_object() && embed->value("source_type", OrderedJson()) == "file" &&
          embed->contains("source") && (*embed)["source"].is_string()) {
        auto found = dataUris.find((*embed)["source"].get<std::string>());
        if (found != dataUris.end()) {
          if (passed > 0) change.push(DeltaOp::retain(passed));
          change.push(DeltaOp::remove(1));
          (*embed)["source_type"] = "data";
          (*embed)["source"] = found->second;
          // The attributes go along with the new embed, or the picture would lose its formatting.
          change.push(DeltaOp::embed(*embed, op.attributes()));
          passed = 0;
          continue;
        }
      }
    }
    passed += op.length();
  }
  return change;
}

std::optional<OrderedJson> noteImageAt(const RichTextController& controller, size_t offset) {
  if (offset >= controller.length()) return std::nullopt;
  size_t at = 0;
  for (const DeltaOp& op : controller.document().ops()) {
    const size_t length = op.length();
    // The first step that ends past the offset covers it and decides the result: after a text of
    // length 4, offset 3 is still text and offset 4 is the picture.
    if (offset < at + length) {
      if (op.kind() != DeltaOpKind::insertEmbed || op.embedType() != "image") return std::nullopt;
      auto embed = op.embed();
      if (!embed || !embed->is_object()) return std::nullopt;
      return embed;
    }
    at += length;
  }
  return std::nullopt;
}

namespace {

// The picture's stored fields rewritten as a new embed ("_type" and "_inline" last, as inserted).
void replaceImage(RichTextController& controller, size_t offset, OrderedJson embed) {
  // The keys are erased first because assigning to a key that exists would leave it at its old
  // place in ordered JSON.
  embed.erase("_type");
  embed.erase("_inline");
  embed["_type"] = "image";
  embed["_inline"] = false;
  NoteDelta change;
  if (offset > 0) change.push(DeltaOp::retain(offset));
  change.push(DeltaOp::remove(1));
  change.push(DeltaOp::embed(embed));
  // One position is swapped for one position, so the old selection still fits and is put back
  // unchanged.
  const TextSelection selection = controller.selection();
  controller.compose(change, selection);
}

}  // namespace

bool editNoteImage(RichTextController& controller, size_t offset, const NoteImageEdit& edit) {
  auto embed = noteImageAt(controller, offset);
  if (!embed) return false;
  if (edit.width) (*embed)["width_px"] = std::clamp(*edit.width, 80.0, 900.0);
  if (edit.height) (*embed)["height_px"] = std::clamp(*edit.height, 60.0, 900.0);
  if (edit.offsetX) (*embed)["offset_x"] = *edit.offsetX;
  if (edit.offsetY) (*embed)["offset_y"] = *edit.offsetY;
  // The remainder of a negative number is negative in C++, hence the added 4: -1 turns become 3,
  // and 5 become 1.
  if (edit.turns) (*embed)["rotation_quarter_turns"] = ((*edit.turns % 4) + 4) % 4;
  replaceImage(controller, offset, std::move(*embed));
  return true;
}

bool removeNoteImage(RichTextController& controller, size_t offset) {
  // This check keeps the remove below from deleting a character of text.
  if (!noteImageAt(controller, offset)) return false;
  NoteDelta change;
  if (offset > 0) change.push(DeltaOp::retain(offset));
  change.push(DeltaOp::remove(1));
  controller.compose(change, TextSelection::collapsed(offset));
  return true;
}

void insertNoteImage(RichTextController& controller, std::string_view dataUri) {
  const TextSelection selection = controller.selection();
  // Needs a document with at least its closing newline, as a length of 0 would wrap round here.
  // The cap keeps that newline out of the deletion.
  size_t start = std::min(selection.start(), controller.length() - 1);
  const size_t end = std::min(selection.end(), controller.length() - 1);
  // One undo step: the edits follow each other at once.
  if (end > start) controller.replaceText(start, end - start, "");
  // A picture is a plain line of its own, as the editor shows it: text before it on its line
  // stays above with the line's format, as after Enter.
  if (controller.lineStart(start) != start) {
    controller.replaceText(start, 0, "\n");
    ++start;
  }
  NoteDelta change;
  pushDeltaOp(change, DeltaOp::retain(start));
  pushDeltaOp(change, DeltaOp::embed(newNoteImageEmbed(dataUri)));
  pushDeltaOp(change, DeltaOp::text("\n"));
  // The picture sits at start and its newline at start + 1, so start + 2 is the beginning of the
  // line below.
  controller.compose(change, TextSelection::collapsed(start + 2));
}

NoteImageLayout layoutNoteImage(double storedWidth, double storedHeight, double storedOffsetX,
                                double storedOffsetY, double lineWidth) {
  if (!std::isfinite(lineWidth) || lineWidth <= 0) lineWidth = 700;
  NoteImageLayout layout;
  // The lower limit is applied last and wins in a narrow line: in one 60 wide the picture is still
  // 80. std::clamp would not do, as it is undefined when the upper limit is below the lower one.
  layout.width = std::max(80.0, std::min(storedWidth, lineWidth));
  layout.height = std::clamp(storedHeight, 60.0, 800.0);
  const double room = std::clamp(lineWidth - layout.width, 0.0, 9999.0);
  // In a line of 700, a picture 500 wide has room for 200, so a stored offset of 300 is drawn at
  // 200.
  layout.offsetX = std::clamp(storedOffsetX, 0.0, room);
  layout.offsetY = std::clamp(storedOffsetY, 0.0, 1000.0);
  return layout;
}

NoteImageEdit imageDragEdit(ImageDragKind kind, const NoteImageLayout& start, double dx,
                            double dy) {
  NoteImageEdit edit;
  // The distances count from the start of the drag, not from the last movement. Values are not
  // limited here: a width of 300 dragged by -250 gives 50, which editNoteImage raises to 80.
  // Fields left unset stay as stored.
  switch (kind) {
    case ImageDragKind::move:
      edit.offsetX = start.offsetX + dx;
      edit.offsetY = start.offsetY + dy;
      break;
    case ImageDragKind::resizeRight:
      edit.width = start.width + dx;
      break;
    case ImageDragKind::resizeBottom:
      edit.height = start.height + dy;
      break;
    case ImageDragKind::resizeCorner:
      edit.width = start.width + dx;
      edit.height = start.height + dy;
      break;
  }
  return edit;
}

bool isNoteAttributeActive(const RichTextController& controller, std::string_view key,
                           std::string_view rawValue) {
  const DeltaAttributes style = controller.selectionStyle();
  const std::string* raw = style.raw(key);
  // Compares JSON text, so a string value must be passed with its quotes.
  return raw && *raw == rawValue;
}

void toggleNoteAttribute(RichTextController& controller, std::string_view key,
                         std::string_view rawValue) {
  DeltaAttributes attributes;
  // A raw null takes the attribute away. Where another value of the same key is active, the new
  // one replaces it.
  attributes.setRaw(
      key, isNoteAttributeActive(controller, key, rawValue) ? "null" : std::string(rawValue));
  controller.formatSelection(attributes);
}

void applyNoteHeading(RichTextController& controller, std::optional<int> level) {
  DeltaAttributes attributes;
  if (level && *level >= 1 && *level <= 6)
    attributes.setInteger("heading", *level);
  else
    attributes.setRaw("heading", "null");
  controller.formatSelection(attributes);
}

void changeNoteIndent(RichTextController& controller, bool increase) {
  const int64_t level = controller.selectionStyle().integer("indent").value_or(0);
  DeltaAttributes attributes;
  if (increase) {
    attributes.setInteger("indent", level + 1);
  } else {
    // Nothing to take back, so no edit is made.
    if (level <= 0) return;
    // The last level removes the attribute rather than storing 0, so an unindented line carries no
    // indent at all.
    if (level == 1)
      attributes.setRaw("indent", "null");
    else
      attributes.setInteger("indent", level - 1);
  }
  controller.formatSelection(attributes);
}

void insertNoteText(RichTextController& controller, TextSelection remembered,
                    std::string_view text) {
  // The document may have become shorter since the selection was remembered, so both ends are
  // capped.
  const size_t last = controller.length() - 1;
  const size_t start = std::min(remembered.start(), last);
  const size_t end = std::min(remembered.end(), last);
  controller.replaceText(start, end - start, text,
                         TextSelection::collapsed(start + utf16Length(text)));
}

std::string NoteDictation::prefix(const RichTextController& controller) {
  // The zero length makes the first write insert at the anchor instead of replacing text.
  anchor_ = controller.selection().base;
  length_ = 0;
  return {};
}

void NoteDictation::write(RichTextController& controller, std::string_view text) {
  if (!anchor_) return;
  // Once the text has shrunk to the anchor or before it, dictation stops, and further writes do
  // nothing until prefix is called again.
  if (controller.length() <= *anchor_) {
    anchor_.reset();
    return;
  }
  const size_t room = controller.length() - *anchor_;
  // The closing newline stays where it is.
  const size_t length = std::min(length_, room > 0 ? room - 1 : 0);
  const size_t written = utf16Length(text);
  controller.replaceText(*anchor_, length, text, TextSelection::collapsed(*anchor_ + written));
  // Kept for the next partial result: "hello" followed by "hi" removes five units and inserts two.
  length_ = written;
}

}  // namespace quorvel::ui
