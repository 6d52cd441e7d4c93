/*
 * Mirrors the document of a `RichTextController` in a GTK text buffer; the model leads and the
 * buffer follows. Typing and deleting are stopped before the buffer changes and sent to the
 * controller, whose change signal comes back to `onModelChange`, which edits the buffer and sets
 * the tags of the touched lines again. `mirroring_` is raised during such edits, so the buffer
 * signals they cause are not taken for user input. The model counts UTF-16 units and the buffer
 * counts code points, so positions are converted at each crossing unless `plainUnits_` says that
 * both agree.
 */
#include "app/ui/components/rich_text/rich_text_editor.h"

#include <algorithm>
#include <cmath>

#include "app/common/rich_text/auto_formats.h"
#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"
#include "app/ui/components/rich_text/rich_text_editor_margins.h"

namespace quorvel::ui {
namespace {

using rich_text_margins::kBaseMargin;
using rich_text_margins::kBlockMargin;

// How far into a document: UTF-16 units and buffer characters (code points; an embed is one of
// each).
struct DocOffset {
  // The text "a😀" is 3 units but 2 characters, since a code point from U+10000 up takes two UTF-16
  // units.
  size_t units = 0;
  int chars = 0;
};

// Walks `doc` one buffer character at a time until `reached` holds (or the end).
template <typename Reached>
DocOffset walkUntil(const NoteDelta& doc, Reached reached) {
  // The test runs before each character, so the walk stops at the first offset that satisfies it.
  // A position inside a surrogate pair lands after the character: position 1 in "😀" gives 1
  // character and 2 units.
  DocOffset offset;
  for (const DeltaOp& op : doc.ops()) {
    if (reached(offset)) break;
    if (op.kind() == DeltaOpKind::insertEmbed) {
      ++offset.units;
      ++offset.chars;
      continue;
    }
    // Ops that insert nothing take up no room in a document.
    if (op.kind() != DeltaOpKind::insertText) continue;
    const std::string& text = op.text();
    size_t at = 0;
    while (at < text.size() && !reached(offset)) {
      // An ASCII byte is one character and one unit, so it needs no decoding. Otherwise
      // `nextCodePoint` moves `at` past the whole sequence.
      if (static_cast<unsigned char>(text[at]) < 0x80) {
        ++at;
        ++offset.units;
      } else {
        offset.units += nextCodePoint(text, at) >= 0x10000 ? 2 : 1;
      }
      ++offset.chars;
    }
  }
  return offset;
}

// Buffer characters of the first `position` UTF-16 units of `doc`.
int charsBefore(const NoteDelta& doc, size_t position) {
  return walkUntil(doc, [position](const DocOffset& at) { return at.units >= position; }).chars;
}

// UTF-16 units of the first `chars` buffer characters of `doc`.
size_t unitsBefore(const NoteDelta& doc, int chars) {
  return walkUntil(doc, [chars](const DocOffset& at) { return at.chars >= chars; }).units;
}

constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";

// Removes the characters that stand for embeds in plain text. The search resumes where it erased,
// so the second of two adjacent ones is found too.
std::string withoutEmbeds(std::string text) {
  for (size_t at = text.find(kObjectReplacement); at != std::string::npos;
       at = text.find(kObjectReplacement, at))
    text.erase(at, kObjectReplacement.size());
  return text;
}

}  // namespace

// Refusing both the motion and the drop keeps dragged content from reaching the buffer through the
// text view's own handling.
bool RichTextEditor::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>&, int, int, guint) {
  return false;
}

bool RichTextEditor::on_drag_drop(const Glib::RefPtr<Gdk::DragContext>&, int, int, guint) {
  return false;
}

RichTextEditor::RichTextEditor() {
  set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  set_left_margin(4);
  set_right_margin(4);
  auto buffer = get_buffer();
  // The `false` connects these two ahead of the buffer's default handlers, which lets them stop
  // the edit before it happens. The mark handler below runs after the default one, when the mark
  // has already moved.
  buffer->signal_insert().connect(sigc::mem_fun(*this, &RichTextEditor::onInsert), false);
  buffer->signal_erase().connect(sigc::mem_fun(*this, &RichTextEditor::onDelete), false);
  buffer->signal_mark_set().connect(sigc::mem_fun(*this, &RichTextEditor::onMarkSet));
  // The clipboard carries plain text only.
  auto on = [this](const char* name, GCallback callback) {
    g_signal_connect(gobj(), name, callback, this);
  };
  on("copy-clipboard", G_CALLBACK(+[](GtkTextView*, gpointer self) {
       static_cast<RichTextEditor*>(self)->copy(false);
     }));
  on("cut-clipboard", G_CALLBACK(+[](GtkTextView*, gpointer self) {
       static_cast<RichTextEditor*>(self)->copy(true);
     }));
  on("paste-clipboard",
     G_CALLBACK(+[](GtkTextView*, gpointer self) { static_cast<RichTextEditor*>(self)->paste(); }));

  actions_.add("openLink", [this] { openPickedLink(); });
  actions_.add("copyLink", [this] { copyPickedLink(); });
  actions_.add("editLink", [this] { editPickedLink(); });
  actions_.add("removeLink", [this] { setPickedLink(std::nullopt); });
  // Makes the four link actions reachable by prefix and name from this widget and its children.
  insert_action_group(actions_.prefix(), actions_.group());
  // Connected after the default drawing, so the markers are painted over the finished text;
  // returning false lets the drawing go on.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        drawMarkers(cr);
        return false;
      },
      true);
}

RichTextEditor::~RichTextEditor() {
  *alive_ = false;
  // The controller may outlive the editor, and without this its next change would call into a
  // destroyed widget.
  changeConnection_.disconnect();
  if (auto menu = linkMenu_.lock()) menu->close();
}

// Gives "b=true" for bold text and "line:heading=2" for a line of heading level 2. The prefix
// keeps line tags apart from inline tags with the same key.
std::string RichTextEditor::tagName(std::string_view key, std::string_view raw, bool line) {
  std::string name = line ? "line:" : "";
  name.append(key);
  name.push_back('=');
  name.append(raw);
  return name;
}

// Finds or makes the one tag for a key and value. An empty result means there is nothing to draw,
// and callers skip it; such results are not remembered but worked out again each time.
Glib::RefPtr<Gtk::TextTag> RichTextEditor::tagFor(std::string_view key, std::string_view raw,
                                                  bool line) {
  std::string name = tagName(key, raw, line);
  if (auto found = tags_.find(name); found != tags_.end()) return found->second;
  auto tag = Gtk::TextTag::create(name);
  DeltaAttributes attributes;
  // The raw value goes through an attribute set so that it can be read back below as a number or a
  // text.
  attributes.setRaw(key, std::string(raw));
  if (!line) {
    if (key == "b")
      tag->property_weight() = Pango::WEIGHT_BOLD;
    else if (key == "i")
      tag->property_style() = Pango::STYLE_ITALIC;
    else if (key == "u")
      tag->property_underline() = Pango::UNDERLINE_SINGLE;
    else if (key == "s")
      tag->property_strikethrough() = true;
    else if (key == "c")
      tag->property_family() = "monospace";
    else if (key == "a")
      tag->property_underline() = Pango::UNDERLINE_SINGLE;
    else
      return {};  // kept in the model, not drawn
  } else if (key == "heading") {
    static constexpr double kScales[] = {2.0, 1.6, 1.3, 1.15, 1.0, 0.9};
    // Level 1 takes the first scale, 2.0, and level 6 the last, 0.9. A missing value counts as 0,
    // and whatever lies outside 1 to 6 gets no tag, which also keeps the index inside the table.
    int64_t level = attributes.integer(key).value_or(0);
    if (level < 1 || level > 6) return {};
    tag->property_scale() = kScales[level - 1];
    tag->property_weight() = Pango::WEIGHT_BOLD;
  } else if (key == "block") {
    // Other block values still get a tag, but without a look of its own.
    auto block = attributes.text(key).value_or("");
    if (block == "code")
      tag->property_family() = "monospace";
    else if (block == "quote")
      tag->property_style() = Pango::STYLE_ITALIC;
    // The room on the left (with the indent) is a margin tag of its own: tags cannot add up.
  } else if (key == "alignment") {
    auto alignment = attributes.text(key).value_or("");
    if (alignment == "center")
      tag->property_justification() = Gtk::JUSTIFY_CENTER;
    else if (alignment == "right")
      tag->property_justification() = Gtk::JUSTIFY_RIGHT;
    else if (alignment == "justify")
      tag->property_justification() = Gtk::JUSTIFY_FILL;
    else
      return {};
  } else if (key == "indent") {
    if (attributes.integer(key).value_or(0) < 1) return {};  // drawn by the margin tag
  } else if (key == "direction") {
    if (attributes.text(key) != "rtl") return {};
    tag->property_direction() = Gtk::TEXT_DIR_RTL;
  } else if (key == "checked") {
    if (raw != "true") return {};  // no look: the check box marker reads it
  } else {
    return {};  // keys this build does not know
  }
  // A tag must be in the buffer's table before it can be applied. Where two tags set the same
  // property, GTK lets the one added later win.
  get_buffer()->get_tag_table()->add(tag);
  tags_.emplace(std::move(name), tag);
  return tag;
}

// The left room of a line (the right room of a right-to-left one): the base margin, each indent
// level, and the list marker's column for list, quote and code lines. Named "margin:…", which no
// attribute can be.
Glib::RefPtr<Gtk::TextTag> RichTextEditor::marginTag(const DeltaAttributes& line) {
  // Limits the indent to 20 levels, so a level of 25 is drawn like 20 and a negative one like
  // none.
  int64_t indent = std::clamp<int64_t>(line.integer("indent").value_or(0), 0, 20);
  bool block = line.has("block");
  // Such a line keeps the margins set on the view itself.
  if (indent == 0 && !block) return {};
  bool rtl = line.text("direction") == "rtl";
  int margin = kBaseMargin + static_cast<int>(indent) * kBlockMargin + (block ? kBlockMargin : 0);
  // Named by the resulting width and side, so lines of equal room share a tag: indent 1 without a
  // block and indent 0 with one both come to `kBaseMargin + kBlockMargin`.
  std::string name = (rtl ? "margin:rtl:" : "margin:") + std::to_string(margin);
  if (auto found = tags_.find(name); found != tags_.end()) return found->second;
  auto tag = Gtk::TextTag::create(name);
  if (rtl)
    tag->property_right_margin() = margin;
  else
    tag->property_left_margin() = margin;
  get_buffer()->get_tag_table()->add(tag);
  tags_.emplace(std::move(name), tag);
  return tag;
}

void RichTextEditor::setController(RichTextController* controller) {
  // The old controller is cut off first, so its later changes cannot reach a buffer that shows
  // another document. A null controller leaves the editor empty.
  changeConnection_.disconnect();
  controller_ = controller;
  if (controller_)
    changeConnection_ =
        controller_->signalChange().connect(sigc::mem_fun(*this, &RichTextEditor::onModelChange));
  reload();
}

void RichTextEditor::setEmbedBuilder(EmbedBuilder builder) {
  embedBuilder_ = std::move(builder);
  // Embed widgets are made when their op is inserted, so those already shown have to be built
  // again.
  reload();
}

int RichTextEditor::bufferOffsetOf(size_t position) const {
  if (!controller_) return 0;
  // When both counts agree the position is the offset, and no walk through the document is needed.
  // Either way a position past the end becomes the end.
  return plainUnits_ ? static_cast<int>(std::min(position, controller_->length()))
                     : charsBefore(controller_->document(), position);
}

size_t RichTextEditor::positionOf(int bufferOffset) const {
  if (!controller_) return 0;
  return plainUnits_ ? std::min(static_cast<size_t>(bufferOffset), controller_->length())
                     : unitsBefore(controller_->document(), bufferOffset);
}

int RichTextEditor::charsOf(size_t position) const {
  // Unlike `bufferOffsetOf`, this neither limits the position nor checks for a controller, so
  // callers must have one.
  return plainUnits_ ? static_cast<int>(position) : charsBefore(controller_->document(), position);
}

std::optional<size_t> RichTextEditor::positionOfEmbed(const Gtk::Widget& widget) const {
  auto found = embedAnchors_.find(&widget);
  // An anchor outlives its place in the text, so one whose character was deleted no longer has a
  // position.
  if (found == embedAnchors_.end() || found->second->get_deleted()) return std::nullopt;
  auto buffer = const_cast<RichTextEditor*>(this)->get_buffer();
  return positionOf(buffer->get_iter_at_child_anchor(found->second).get_offset());
}

std::string RichTextEditor::linkAt(int bufferOffset) const {
  if (!controller_) return {};
  size_t position = positionOf(bufferOffset);
  size_t at = 0;
  for (const DeltaOp& op : controller_->document().ops()) {
    size_t length = op.length();
    // A position on a border belongs to the op after it. With "see " followed by the link "here",
    // positions 4 to 7 give the link, while 3 and 8 do not.
    if (position < at + length) return op.attributes().text("a").value_or("");
    at += length;
  }
  return {};
}

void RichTextEditor::reload() {
  ++mirroring_;
  auto buffer = get_buffer();
  buffer->set_text("");
  if (controller_) {
    insertOps(controller_->document(), 0, controller_->length(), buffer->end());
    // A code point takes one or two units, so equal totals prove that no character takes two. This
    // has to be settled before the tags are set, because `retag` converts positions by it.
    plainUnits_ = static_cast<size_t>(buffer->get_char_count()) == controller_->length();
    retag(0, controller_->length());
    showSelection();
  }
  --mirroring_;
}

// Puts the text and embeds of `doc` between `start` and `end` at `at`.
void RichTextEditor::insertOps(const NoteDelta& doc, size_t start, size_t end, Gtk::TextIter at) {
  auto buffer = get_buffer();
  size_t position = 0;
  std::string run;  // text is gathered and inserted at once
  // Inserting makes older iterators invalid, so `at` is replaced by the one returned, which stands
  // after the new text.
  auto flush = [&] {
    if (run.empty()) return;
    at = buffer->insert(at, run);
    run.clear();
  };
  for (const DeltaOp& op : doc.ops()) {
    if (position >= end) break;
    size_t length = op.length();
    if (position + length > start) {
      if (op.kind() == DeltaOpKind::insertEmbed) {
        // The gathered text has to go in first, or the embed would land in front of it.
        flush();
        auto anchor = buffer->create_child_anchor(at);
        // A missing builder, or one that returns null, leads to a placeholder label, so the embed
        // still takes its one character.
        Gtk::Widget* widget = embedBuilder_ ? embedBuilder_(op) : nullptr;
        if (!widget) {
          widget = Gtk::make_managed<Gtk::Label>("\u25A3");
          widget->get_style_context()->add_class("rich-text-embed");
        }
        widget->show();
        add_child_at_anchor(*widget, anchor);
        // Drops entries whose embed has left the text, so the map does not grow with each rebuild.
        std::erase_if(embedAnchors_, [](const auto& entry) { return entry.second->get_deleted(); });
        embedAnchors_[widget] = anchor;
        // Creating the anchor changed the buffer, so the place is fetched again from the anchor
        // and moved past its character.
        at = buffer->get_iter_at_child_anchor(anchor);
        at.forward_char();
      } else if (op.kind() == DeltaOpKind::insertText) {
        std::string_view text = op.text();
        // Cuts the op to the wanted range. For an op covering 10 to 20 and a range of 13 to 16,
        // `from` is 3 and `to` is 6, so 3 units are copied; `utf16Prefix` turns these counts into
        // bytes.
        size_t from = start > position ? start - position : 0;
        size_t to = std::min(length, end - position);
        std::string_view head = utf16Prefix(text, from);
        std::string_view body = utf16Prefix(text.substr(head.size()), to - from);
        run.append(body);
      }
    }
    position += length;
  }
  flush();
}

// Sets the tags of the lines holding `start` .. `end` from the model.
void RichTextEditor::retag(size_t start, size_t end) {
  if (!controller_) return;
  const NoteDelta& doc = controller_->document();
  // Widened to whole lines, because a line's attributes sit on the newline that ends it. The
  // document must hold at least one unit, since the last position is the length minus one.
  start = controller_->lineStart(std::min(start, controller_->length() - 1));
  end = controller_->lineEnd(std::min(end, controller_->length() - 1)) + 1;
  auto buffer = get_buffer();
  int startChar = charsOf(start);
  auto iter = buffer->get_iter_at_offset(startChar);
  // Clearing first is what makes a removed format disappear, as the loop below just adds tags.
  buffer->remove_all_tags(iter, buffer->get_iter_at_offset(charsOf(end)));
  // Position and character count both run from the start of the document, so each op's place in
  // the buffer is known without converting it.
  size_t position = 0;
  int chars = 0;
  int lineStartChar = startChar;
  for (const DeltaOp& op : doc.ops()) {
    if (position >= end) break;
    size_t length = op.length();
    int opChars = op.kind() == DeltaOpKind::insertEmbed
                      ? 1
                      : static_cast<int>(
                            g_utf8_strlen(op.text().data(), static_cast<gssize>(op.text().size())));
    if (position + length > start && op.isInsert()) {
      int from = std::max(chars, startChar);
      int to = chars + opChars;
      if (op.kind() == DeltaOpKind::insertText) {
        // Inline tags on the text (not on its newlines), line tags on each line it ends.
        const std::string& text = op.text();
        // Counts from the op's own start, which may lie before the range; newlines there are
        // passed over without tagging.
        int c = chars;
        int runStart = std::max(chars, startChar);
        auto tagRun = [&](int a, int b) {
          if (a >= b) return;
          for (const auto& e : op.attributes().entries()) {
            if (isLineAttribute(e.key)) continue;
            if (auto tag = tagFor(e.key, e.rawValue, false))
              buffer->apply_tag(tag, buffer->get_iter_at_offset(a), buffer->get_iter_at_offset(b));
          }
        };
        for (size_t at = 0; at < text.size();) {
          bool newline = text[at] == '\n';
          nextCodePoint(text, at);
          if (newline && c >= startChar) {
            // For "ab\ncd" at offset 0, the newline at 2 gives inline tags to 0 to 2 and line tags
            // to 0 to 3. The next run begins at 3 and is tagged to 5 after the loop.
            tagRun(runStart, c);
            runStart = c + 1;
            for (const auto& e : op.attributes().entries()) {
              if (!isLineAttribute(e.key)) continue;
              if (auto tag = tagFor(e.key, e.rawValue, true))
                buffer->apply_tag(tag, buffer->get_iter_at_offset(lineStartChar),
                                  buffer->get_iter_at_offset(c + 1));
            }
            if (auto tag = marginTag(op.attributes()))
              buffer->apply_tag(tag, buffer->get_iter_at_offset(lineStartChar),
                                buffer->get_iter_at_offset(c + 1));
            // The line may have begun in an earlier op, so its start is kept outside the op loop
            // and moves on just here.
            lineStartChar = c + 1;
          }
          ++c;
        }
        tagRun(runStart, to);
      } else {
        for (const auto& e : op.attributes().entries()) {
          if (auto tag = tagFor(e.key, e.rawValue, false))
            buffer->apply_tag(tag, buffer->get_iter_at_offset(from),
                              buffer->get_iter_at_offset(to));
        }
      }
    }
    chars += opChars;
    position += length;
  }
}

void RichTextEditor::onModelChange(const RichTextChange& change) {
  // A counter and not a flag, since `showSelection` raises it again inside this call.
  ++mirroring_;
  auto buffer = get_buffer();
  if (!change.change.empty()) {
    const NoteDelta& after = controller_->document();
    // Inserted characters beyond U+FFFF end the agreement of positions and offsets.
    for (const DeltaOp& op : change.change.ops()) {
      // Settled before the replay, which converts positions by `plainUnits_`. If an inserted text
      // has more units than code points, offsets have to be counted from here on.
      if (op.kind() == DeltaOpKind::insertText &&
          op.length() != static_cast<size_t>(g_utf8_strlen(op.text().data(),
                                                           static_cast<gssize>(op.text().size()))))
        plainUnits_ = false;
    }
    // Counts in the new document. The buffer is brought up to date from the front, so before this
    // point it already equals `after`, and `charsOf` gives a valid buffer offset.
    size_t newPos = 0;
    size_t dirtyStart = SIZE_MAX, dirtyEnd = 0;
    auto dirty = [&](size_t a, size_t b) {
      dirtyStart = std::min(dirtyStart, a);
      dirtyEnd = std::max(dirtyEnd, b);
    };
    for (const DeltaOp& op : change.change.ops()) {
      size_t length = op.length();
      switch (op.kind()) {
        case DeltaOpKind::retain:
          // A plain retain just moves on; one with attributes changes the look of its range and so
          // needs new tags.
          if (!op.attributes().empty()) dirty(newPos, newPos + length);
          newPos += length;
          break;
        case DeltaOpKind::insertText:
        case DeltaOpKind::insertEmbed:
          insertOps(after, newPos, newPos + length, buffer->get_iter_at_offset(charsOf(newPos)));
          dirty(newPos, newPos + length);
          newPos += length;
          break;
        case DeltaOpKind::remove: {
          // Past `newPos` the buffer still holds the old text: count the removed characters there.
          auto from = buffer->get_iter_at_offset(charsOf(newPos));
          auto to = from;
          // The length is in units while the iterator moves by characters: removing 2 units over
          // "😀" moves one step, over "ab" two.
          for (size_t units = 0; units < length && !to.is_end(); to.forward_char())
            units += to.get_char() >= 0x10000 ? 2 : 1;
          buffer->erase(from, to);
          // An empty range still marks its line: deleting a newline joins two lines, and the
          // joined one must take the attributes of the newline that remains.
          dirty(newPos, newPos);
          break;
        }
      }
    }
    // Deleting the last two-unit character brings the counts back together, and the quick
    // conversion can be used again.
    if (!plainUnits_)
      plainUnits_ = static_cast<size_t>(buffer->get_char_count()) == controller_->length();
    if (dirtyStart != SIZE_MAX) retag(dirtyStart, dirtyEnd);
  }
  // Comes after the text is changed, because the selection refers to the new document. A change
  // without ops, such as a moved caret, does this step alone.
  showSelection();
  --mirroring_;
}

void RichTextEditor::showSelection() {
  if (!controller_) return;
  auto buffer = get_buffer();
  TextSelection s = controller_->selection();
  auto extent = buffer->get_iter_at_offset(bufferOffsetOf(s.extent));
  auto base = buffer->get_iter_at_offset(bufferOffsetOf(s.base));
  auto insert = buffer->get_insert()->get_iter();
  auto bound = buffer->get_selection_bound()->get_iter();
  // Leaves the view where it is when both marks already fit, since going on would scroll to the
  // caret.
  if (insert == extent && bound == base) return;
  ++mirroring_;
  // The caret goes to the extent and the other end to the base, which keeps the direction of a
  // selection made backwards.
  buffer->select_range(extent, base);
  --mirroring_;
  scroll_to(buffer->get_insert());
}

void RichTextEditor::onInsert(const Gtk::TextIter& at, const Glib::ustring& text, int) {
  if (mirroring_ > 0) return;
  // The buffer must not take the text itself, or it would appear twice once the model's change is
  // mirrored. Without a controller the input is dropped.
  g_signal_stop_emission_by_name(get_buffer()->gobj(), "insert-text");
  if (!controller_) return;
  size_t position = positionOf(at.get_offset());
  auto buffer = get_buffer();
  // Typing over a selection replaces it.
  Gtk::TextIter start, end;
  size_t length = 0;
  // Applies when the insertion falls within the selection or on its edge. With 3 to 7 selected and
  // typing at 3, the position is 3 and the length 4, assuming one unit per character.
  if (buffer->get_selection_bounds(start, end) && start.get_offset() <= at.get_offset() &&
      at.get_offset() <= end.get_offset() && start.get_offset() != end.get_offset()) {
    position = positionOf(start.get_offset());
    length = positionOf(end.get_offset()) - position;
  }
  std::string typed = text.raw();
  controller_->typeText(position, length, typed);
}

void RichTextEditor::onDelete(const Gtk::TextIter& start, const Gtk::TextIter& end) {
  if (mirroring_ > 0) return;
  // As with inserting, the text leaves the buffer when the model reports the change. An empty
  // range is not passed on.
  g_signal_stop_emission_by_name(get_buffer()->gobj(), "delete-range");
  if (!controller_) return;
  size_t from = positionOf(start.get_offset());
  size_t to = positionOf(end.get_offset());
  if (to > from) controller_->replaceText(from, to - from, "");
}

void RichTextEditor::onMarkSet(const Gtk::TextIter&, const Glib::RefPtr<Gtk::TextMark>& mark) {
  if (mirroring_ > 0 || !controller_) return;
  auto buffer = get_buffer();
  // The buffer has other marks too, and their moves say nothing about the selection.
  if (mark != buffer->get_insert() && mark != buffer->get_selection_bound()) return;
  TextSelection s{positionOf(buffer->get_selection_bound()->get_iter().get_offset()),
                  positionOf(buffer->get_insert()->get_iter().get_offset())};
  if (s == controller_->selection()) return;
  // The controller's answer may move the marks again; raising the counter keeps that from coming
  // back here as a user's move.
  ++mirroring_;
  controller_->setSelection(s);
  --mirroring_;
}

void RichTextEditor::copy(bool cut) {
  // Keeps the text view's own handler from putting the buffer's content on the clipboard as well.
  g_signal_stop_emission_by_name(gobj(), cut ? "cut-clipboard" : "copy-clipboard");
  if (!controller_) return;
  TextSelection s = controller_->selection();
  if (s.isCollapsed()) return;
  // The selection counts UTF-16 units, so the text is cut in that form; cutting the UTF-8 bytes
  // would go wrong at the first character beyond ASCII.
  std::u16string all = toUtf16(controller_->plainText());
  std::string text = withoutEmbeds(fromUtf16(all.substr(s.start(), s.end() - s.start())));
  Gtk::Clipboard::get()->set_text(text);
  // Removes the whole selected range, including embeds that were left out of the copied text.
  if (cut) controller_->replaceText(s.start(), s.end() - s.start(), "");
}

void RichTextEditor::paste() {
  g_signal_stop_emission_by_name(gobj(), "paste-clipboard");
  if (!controller_ || !get_editable()) return;
  // The clipboard answers later, when the editor may be gone. The weak pointer is asked first,
  // before a member is touched.
  std::weak_ptr<bool> alive = alive_;
  Gtk::Clipboard::get()->request_text([this, alive](const Glib::ustring& text) {
    if (alive.expired() || !controller_ || text.empty()) return;
    std::string clean;
    const std::string& raw = text.raw();
    for (size_t i = 0; i < raw.size(); ++i) {
      // Turns other line endings into newlines: "a\r\nb\rc" becomes "a\nb\nc", as a return before
      // a newline is dropped and a lone one replaced.
      if (raw[i] == '\r') {
        if (i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        clean.push_back('\n');
      } else {
        clean.push_back(raw[i]);
      }
    }
    clean = withoutEmbeds(std::move(clean));
    // Read when the text arrives, as the selection may have moved since the paste was asked for.
    TextSelection s = controller_->selection();
    controller_->sealHistory();
    controller_->replaceText(s.start(), s.end() - s.start(), clean);
    controller_->sealHistory();
  });
}

void RichTextEditor::toggleInline(std::string_view key) {
  bool active = controller_->selectionStyle().isTrue(key);
  DeltaAttributes attributes;
  // A null value takes the attribute away, as is usual in the Delta format. The caller must have
  // checked that there is a controller.
  attributes.setRaw(key, active ? "null" : "true");
  controller_->formatSelection(attributes);
}

bool RichTextEditor::on_key_press_event(GdkEventKey* event) {
  if (controller_ && (event->state & GDK_CONTROL_MASK) && get_editable()) {
    bool shift = event->state & GDK_SHIFT_MASK;
    // Shift makes the key value a capital, so it is lowered to let Ctrl+Shift+Z reach the same
    // case, where shift then chooses redo.
    switch (gdk_keyval_to_lower(event->keyval)) {
      case GDK_KEY_z:
        shift ? controller_->redo() : controller_->undo();
        return true;
      case GDK_KEY_y:
        controller_->redo();
        return true;
      case GDK_KEY_b:
        toggleInline("b");
        return true;
      case GDK_KEY_i:
        toggleInline("i");
        return true;
      case GDK_KEY_u:
        toggleInline("u");
        return true;
      default:
        break;
    }
  }
  // Keys not handled above, and those pressed while the text is read-only, get the text view's
  // usual treatment.
  return Gtk::TextView::on_key_press_event(event);
}

// A button event's point in the widget's own coordinates (events arrive on the text window's
// inner window too), or none for a window outside the widget.
std::optional<Gdk::Point> RichTextEditor::widgetPoint(const GdkEventButton& event) {
  auto own = Gtk::Widget::get_window();
  if (!own) return std::nullopt;
  double x = event.x, y = event.y;
  // Climbs to the widget's window, adding each window's place in its parent: a click at (5, 7) in
  // a window at (20, 30) becomes (25, 37).
  for (GdkWindow* window = event.window; window; window = gdk_window_get_parent(window)) {
    if (window == own->gobj())
      return Gdk::Point(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    int dx = 0, dy = 0;
    gdk_window_get_position(window, &dx, &dy);
    x += dx;
    y += dy;
  }
  return std::nullopt;
}

bool RichTextEditor::on_button_press_event(GdkEventButton* event) {
  auto point = widgetPoint(*event);
  // Takes single presses alone; GDK reports the extra double and triple click events under other
  // types, so they cannot toggle the box once more.
  if (controller_ && point && get_editable() && event->type == GDK_BUTTON_PRESS &&
      event->button == GDK_BUTTON_PRIMARY) {
    if (auto line = checkboxLineAt(point->get_x(), point->get_y())) {
      toggleChecked(*line);
      // Ends the event here, so that ticking a box does not also move the caret.
      return true;
    }
  }
  return Gtk::TextView::on_button_press_event(event);
}

bool RichTextEditor::on_button_release_event(GdkEventButton* event) {
  // The text view goes first, so a selection made by dragging is complete when it is asked about
  // below.
  bool handled = Gtk::TextView::on_button_release_event(event);
  if (!controller_ || event->button != GDK_BUTTON_PRIMARY) return handled;
  auto buffer = get_buffer();
  auto point = widgetPoint(*event);
  // Dragging over a link to select it should not open the picker, so just a click without a
  // selection goes on.
  if (buffer->get_has_selection() || !point) return handled;
  int x = 0, y = 0;
  // Takes scrolling into account, as the buffer's coordinates start at the top of the text and not
  // of the visible part.
  window_to_buffer_coords(Gtk::TEXT_WINDOW_WIDGET, point->get_x(), point->get_y(), x, y);
  Gtk::TextIter iter;
  get_iter_at_location(iter, x, y);
  if (!linkAt(iter.get_offset()).empty())
    showLinkPicker(positionOf(iter.get_offset()), reinterpret_cast<const GdkEvent*>(event));
  return handled;
}

}  // namespace quorvel::ui
