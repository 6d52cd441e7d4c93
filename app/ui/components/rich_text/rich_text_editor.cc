#include "app/ui/components/rich_text/rich_text_editor.h"

#include <algorithm>
#include <cmath>

#include "app/common/rich_text/auto_formats.h"
#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {
namespace {

// Buffer characters (code points) of the first `position` UTF-16 units of `doc`.
int charsBefore(const NoteDelta& doc, size_t position) {
  size_t units = 0;
  int chars = 0;
  for (const DeltaOp& op : doc.ops()) {
    if (units >= position) break;
    if (op.kind() == DeltaOpKind::insertEmbed) {
      ++units;
      ++chars;
      continue;
    }
    if (op.kind() != DeltaOpKind::insertText) continue;
    const std::string& text = op.text();
    size_t at = 0;
    while (at < text.size() && units < position) {
      if (static_cast<unsigned char>(text[at]) < 0x80) {
        ++at;
        ++units;
      } else {
        units += nextCodePoint(text, at) >= 0x10000 ? 2 : 1;
      }
      ++chars;
    }
  }
  return chars;
}

// UTF-16 units of the first `chars` buffer characters of `doc`.
size_t unitsBefore(const NoteDelta& doc, int chars) {
  size_t units = 0;
  int seen = 0;
  for (const DeltaOp& op : doc.ops()) {
    if (seen >= chars) break;
    if (op.kind() == DeltaOpKind::insertEmbed) {
      ++units;
      ++seen;
      continue;
    }
    if (op.kind() != DeltaOpKind::insertText) continue;
    const std::string& text = op.text();
    size_t at = 0;
    while (at < text.size() && seen < chars) {
      if (static_cast<unsigned char>(text[at]) < 0x80) {
        ++at;
        ++units;
      } else {
        units += nextCodePoint(text, at) >= 0x10000 ? 2 : 1;
      }
      ++seen;
    }
  }
  return units;
}

// Room a list, quote or code line and each indent level take on the left.
constexpr int kBaseMargin = 4;
constexpr int kBlockMargin = 28;
constexpr int kMarkerGap = 6;
constexpr int kCheckboxSize = 12;

constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";

std::string withoutEmbeds(std::string text) {
  for (size_t at = text.find(kObjectReplacement); at != std::string::npos;
       at = text.find(kObjectReplacement, at))
    text.erase(at, kObjectReplacement.size());
  return text;
}

}  // namespace

RichTextEditor::RichTextEditor() {
  set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  set_left_margin(4);
  set_right_margin(4);
  auto buffer = get_buffer();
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
  // Drops of text go through the same path as typing.
  drag_dest_unset();

  actions_.add("openLink", [this] { openPickedLink(); });
  actions_.add("copyLink", [this] { copyPickedLink(); });
  actions_.add("editLink", [this] { editPickedLink(); });
  actions_.add("removeLink", [this] { setPickedLink(std::nullopt); });
  insert_action_group(actions_.prefix(), actions_.group());
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        drawMarkers(cr);
        return false;
      },
      true);
}

RichTextEditor::~RichTextEditor() {
  *alive_ = false;
  changeConnection_.disconnect();
  if (auto menu = linkMenu_.lock()) menu->close();
}

std::string RichTextEditor::tagName(std::string_view key, std::string_view raw, bool line) {
  std::string name = line ? "line:" : "";
  name.append(key);
  name.push_back('=');
  name.append(raw);
  return name;
}

Glib::RefPtr<Gtk::TextTag> RichTextEditor::tagFor(std::string_view key, std::string_view raw,
                                                  bool line) {
  std::string name = tagName(key, raw, line);
  if (auto found = tags_.find(name); found != tags_.end()) return found->second;
  auto tag = Gtk::TextTag::create(name);
  DeltaAttributes attributes;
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
    int64_t level = attributes.integer(key).value_or(0);
    if (level < 1 || level > 6) return {};
    tag->property_scale() = kScales[level - 1];
    tag->property_weight() = Pango::WEIGHT_BOLD;
  } else if (key == "block") {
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
  get_buffer()->get_tag_table()->add(tag);
  tags_.emplace(std::move(name), tag);
  return tag;
}

// The left room of a line (the right room of a right-to-left one): the base margin, each indent
// level, and the list marker's column for list, quote and code lines. Named "margin:…", which no
// attribute can be.
Glib::RefPtr<Gtk::TextTag> RichTextEditor::marginTag(const DeltaAttributes& line) {
  int64_t indent = std::clamp<int64_t>(line.integer("indent").value_or(0), 0, 20);
  bool block = line.has("block");
  if (indent == 0 && !block) return {};
  bool rtl = line.text("direction") == "rtl";
  int margin = kBaseMargin + static_cast<int>(indent) * kBlockMargin + (block ? kBlockMargin : 0);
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
  changeConnection_.disconnect();
  controller_ = controller;
  if (controller_)
    changeConnection_ =
        controller_->signalChange().connect(sigc::mem_fun(*this, &RichTextEditor::onModelChange));
  reload();
}

void RichTextEditor::setEmbedBuilder(EmbedBuilder builder) {
  embedBuilder_ = std::move(builder);
  reload();
}

int RichTextEditor::bufferOffsetOf(size_t position) const {
  if (!controller_) return 0;
  return plainUnits_ ? static_cast<int>(std::min(position, controller_->length()))
                     : charsBefore(controller_->document(), position);
}

size_t RichTextEditor::positionOf(int bufferOffset) const {
  if (!controller_) return 0;
  return plainUnits_ ? std::min(static_cast<size_t>(bufferOffset), controller_->length())
                     : unitsBefore(controller_->document(), bufferOffset);
}

int RichTextEditor::charsOf(size_t position) const {
  return plainUnits_ ? static_cast<int>(position) : charsBefore(controller_->document(), position);
}

std::optional<size_t> RichTextEditor::positionOfEmbed(const Gtk::Widget& widget) const {
  auto found = embedAnchors_.find(&widget);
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
        flush();
        auto anchor = buffer->create_child_anchor(at);
        Gtk::Widget* widget = embedBuilder_ ? embedBuilder_(op) : nullptr;
        if (!widget) {
          widget = Gtk::make_managed<Gtk::Label>("\u25A3");
          widget->get_style_context()->add_class("rich-text-embed");
        }
        widget->show();
        add_child_at_anchor(*widget, anchor);
        std::erase_if(embedAnchors_, [](const auto& entry) { return entry.second->get_deleted(); });
        embedAnchors_[widget] = anchor;
        at = buffer->get_iter_at_child_anchor(anchor);
        at.forward_char();
      } else if (op.kind() == DeltaOpKind::insertText) {
        std::string_view text = op.text();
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
  start = controller_->lineStart(std::min(start, controller_->length() - 1));
  end = controller_->lineEnd(std::min(end, controller_->length() - 1)) + 1;
  auto buffer = get_buffer();
  int startChar = charsOf(start);
  auto iter = buffer->get_iter_at_offset(startChar);
  buffer->remove_all_tags(iter, buffer->get_iter_at_offset(charsOf(end)));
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
  ++mirroring_;
  auto buffer = get_buffer();
  if (!change.change.empty()) {
    const NoteDelta& after = controller_->document();
    // Inserted characters beyond U+FFFF end the agreement of positions and offsets.
    for (const DeltaOp& op : change.change.ops()) {
      if (op.kind() == DeltaOpKind::insertText &&
          op.length() != static_cast<size_t>(g_utf8_strlen(op.text().data(),
                                                           static_cast<gssize>(op.text().size()))))
        plainUnits_ = false;
    }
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
          for (size_t units = 0; units < length && !to.is_end(); to.forward_char())
            units += to.get_char() >= 0x10000 ? 2 : 1;
          buffer->erase(from, to);
          dirty(newPos, newPos);
          break;
        }
      }
    }
    if (!plainUnits_)
      plainUnits_ = static_cast<size_t>(buffer->get_char_count()) == controller_->length();
    if (dirtyStart != SIZE_MAX) retag(dirtyStart, dirtyEnd);
  }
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
  if (insert == extent && bound == base) return;
  ++mirroring_;
  buffer->select_range(extent, base);
  --mirroring_;
  scroll_to(buffer->get_insert());
}

void RichTextEditor::onInsert(const Gtk::TextIter& at, const Glib::ustring& text, int) {
  if (mirroring_ > 0) return;
  g_signal_stop_emission_by_name(get_buffer()->gobj(), "insert-text");
  if (!controller_) return;
  size_t position = positionOf(at.get_offset());
  auto buffer = get_buffer();
  // Typing over a selection replaces it.
  Gtk::TextIter start, end;
  size_t length = 0;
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
  g_signal_stop_emission_by_name(get_buffer()->gobj(), "delete-range");
  if (!controller_) return;
  size_t from = positionOf(start.get_offset());
  size_t to = positionOf(end.get_offset());
  if (to > from) controller_->replaceText(from, to - from, "");
}

void RichTextEditor::onMarkSet(const Gtk::TextIter&, const Glib::RefPtr<Gtk::TextMark>& mark) {
  if (mirroring_ > 0 || !controller_) return;
  auto buffer = get_buffer();
  if (mark != buffer->get_insert() && mark != buffer->get_selection_bound()) return;
  TextSelection s{positionOf(buffer->get_selection_bound()->get_iter().get_offset()),
                  positionOf(buffer->get_insert()->get_iter().get_offset())};
  if (s == controller_->selection()) return;
  ++mirroring_;
  controller_->setSelection(s);
  --mirroring_;
}

void RichTextEditor::copy(bool cut) {
  g_signal_stop_emission_by_name(gobj(), cut ? "cut-clipboard" : "copy-clipboard");
  if (!controller_) return;
  TextSelection s = controller_->selection();
  if (s.isCollapsed()) return;
  std::u16string all = toUtf16(controller_->plainText());
  std::string text = withoutEmbeds(fromUtf16(all.substr(s.start(), s.end() - s.start())));
  Gtk::Clipboard::get()->set_text(text);
  if (cut) controller_->replaceText(s.start(), s.end() - s.start(), "");
}

void RichTextEditor::paste() {
  g_signal_stop_emission_by_name(gobj(), "paste-clipboard");
  if (!controller_ || !get_editable()) return;
  std::weak_ptr<bool> alive = alive_;
  Gtk::Clipboard::get()->request_text([this, alive](const Glib::ustring& text) {
    if (alive.expired() || !controller_ || text.empty()) return;
    std::string clean;
    const std::string& raw = text.raw();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r') {
        if (i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        clean.push_back('\n');
      } else {
        clean.push_back(raw[i]);
      }
    }
    clean = withoutEmbeds(std::move(clean));
    TextSelection s = controller_->selection();
    controller_->sealHistory();
    controller_->replaceText(s.start(), s.end() - s.start(), clean);
    controller_->sealHistory();
  });
}

void RichTextEditor::toggleInline(std::string_view key) {
  bool active = controller_->selectionStyle().isTrue(key);
  DeltaAttributes attributes;
  attributes.setRaw(key, active ? "null" : "true");
  controller_->formatSelection(attributes);
}

bool RichTextEditor::on_key_press_event(GdkEventKey* event) {
  if (controller_ && (event->state & GDK_CONTROL_MASK) && get_editable()) {
    bool shift = event->state & GDK_SHIFT_MASK;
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
  return Gtk::TextView::on_key_press_event(event);
}

// A button event's point in the widget's own coordinates (events arrive on the text window's
// inner window too), or none for a window outside the widget.
std::optional<Gdk::Point> RichTextEditor::widgetPoint(const GdkEventButton& event) {
  auto own = Gtk::Widget::get_window();
  if (!own) return std::nullopt;
  double x = event.x, y = event.y;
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
  if (controller_ && point && get_editable() && event->type == GDK_BUTTON_PRESS &&
      event->button == GDK_BUTTON_PRIMARY) {
    if (auto line = checkboxLineAt(point->get_x(), point->get_y())) {
      toggleChecked(*line);
      return true;
    }
  }
  return Gtk::TextView::on_button_press_event(event);
}

bool RichTextEditor::on_button_release_event(GdkEventButton* event) {
  bool handled = Gtk::TextView::on_button_release_event(event);
  if (!controller_ || event->button != GDK_BUTTON_PRIMARY) return handled;
  auto buffer = get_buffer();
  auto point = widgetPoint(*event);
  if (buffer->get_has_selection() || !point) return handled;
  int x = 0, y = 0;
  window_to_buffer_coords(Gtk::TEXT_WINDOW_WIDGET, point->get_x(), point->get_y(), x, y);
  Gtk::TextIter iter;
  get_iter_at_location(iter, x, y);
  if (!linkAt(iter.get_offset()).empty())
    showLinkPicker(positionOf(iter.get_offset()), reinterpret_cast<const GdkEvent*>(event));
  return handled;
}

// --- link picker ---------------------------------------------------------------------------------

std::shared_ptr<AppMenu> RichTextEditor::showLinkPicker(size_t position, const GdkEvent* trigger) {
  if (!controller_ || !catalog_) return nullptr;
  auto [start, end] = controller_->attributeRunAt(position, "a");
  if (start == end) return nullptr;
  auto url = controller_->styleAt({start, end}).text("a");
  if (!url || url->empty()) return nullptr;
  picked_ = PickedLink{start, end, *url};
  actions_.setEnabled("openLink", isOpenableLink(*url) && static_cast<bool>(onOpenLink));
  actions_.setEnabled("editLink", get_editable());
  actions_.setEnabled("removeLink", get_editable());
  if (auto open = linkMenu_.lock()) open->close();
  const AppLocalizations& l10n = catalog_->l10n();
  std::vector<MenuEntry> entries = {
      {.action = actions_.detailed("openLink"),
       .label = l10n.noteLinkOpen(),
       .icon = "open_in_new"},
      {.action = actions_.detailed("copyLink"),
       .label = l10n.noteLinkCopy(),
       .icon = "content_copy"},
      {.action = actions_.detailed("editLink"), .label = l10n.noteLinkEdit(), .icon = "edit"},
      {.action = actions_.detailed("removeLink"),
       .label = l10n.noteLinkRemove(),
       .icon = "link_off"},
  };
  auto menu = AppMenu::popupAtPointer(*this, entries, trigger);
  linkMenu_ = menu;
  return menu;
}

// The link picked still covers its run with the same address (a change from elsewhere may have
// moved or removed it while the menu or the dialog was open).
bool RichTextEditor::pickedLinkStands() {
  if (!controller_ || picked_.end <= picked_.start || picked_.end > controller_->length())
    return false;
  auto run = controller_->attributeRunAt(picked_.start, "a");
  return run == std::pair{picked_.start, picked_.end} &&
         controller_->styleAt({picked_.start, picked_.end}).text("a") == picked_.url;
}

void RichTextEditor::openPickedLink() {
  // Checked again here: the command may be run from elsewhere than the menu.
  if (isOpenableLink(picked_.url) && onOpenLink) onOpenLink(picked_.url);
}

void RichTextEditor::copyPickedLink() {
  if (!picked_.url.empty()) Gtk::Clipboard::get()->set_text(picked_.url);
}

void RichTextEditor::editPickedLink() {
  if (!catalog_ || !pickedLinkStands() || !get_editable()) return;
  TextPromptParams params;
  params.title = catalog_->l10n().noteLinkEdit();
  params.hint = catalog_->l10n().noteLinkAddress();
  params.initialValue = picked_.url;
  params.capitalization = TextCapitalization::none;
  std::weak_ptr<bool> alive = alive_;
  PickedLink picked = picked_;
  showTextPromptDialog(*this, params, *catalog_,
                       [this, alive, picked](std::optional<std::string> address) {
                         if (alive.expired() || !address || address->empty()) return;
                         picked_ = picked;
                         std::string url = *address;
                         // An address typed without a scheme is a web address.
                         if (g_autofree char* scheme = g_uri_parse_scheme(url.c_str()); !scheme)
                           url = "https://" + url;
                         setPickedLink(url);
                       });
}

// Sets the link's address over its whole run (none removes it), as one undo step.
void RichTextEditor::setPickedLink(const std::optional<std::string>& url) {
  if (!pickedLinkStands() || !get_editable()) return;
  DeltaAttributes attributes;
  if (url)
    attributes.setText("a", *url);
  else
    attributes.setRaw("a", "null");
  controller_->sealHistory();
  controller_->formatText(picked_.start, picked_.end - picked_.start, attributes);
  controller_->sealHistory();
}

// --- list markers --------------------------------------------------------------------------------

RichTextEditor::LineInfo RichTextEditor::lineInfo(int bufferLine) {
  LineInfo info;
  auto iter = get_buffer()->get_iter_at_line(bufferLine);
  if (iter.get_line() != bufferLine) return info;
  for (const auto& tag : iter.get_tags()) {
    std::string name = tag->property_name().get_value().raw();
    std::string_view rest = name;
    if (!rest.starts_with("line:")) continue;
    rest.remove_prefix(5);
    auto eq = rest.find('=');
    if (eq == std::string_view::npos) continue;
    DeltaAttributes attribute;
    std::string key(rest.substr(0, eq));
    attribute.setRaw(key, std::string(rest.substr(eq + 1)));
    if (key == "block")
      info.block = attribute.text(key).value_or("");
    else if (key == "indent")
      info.indent =
          static_cast<int>(std::clamp<int64_t>(attribute.integer(key).value_or(0), 0, 20));
    else if (key == "checked")
      info.checked = attribute.isTrue(key);
    else if (key == "direction")
      info.rtl = attribute.text(key) == "rtl";
  }
  return info;
}

// A numbered line counts back over its run: lines of deeper indent are passed over; a line of
// lower indent, a line outside a list or another kind of list at the same indent ends the run.
// `numbers` remembers the lines counted so a screenful costs one walk.
ListMarker RichTextEditor::markerOf(int bufferLine, std::map<int, int>* numbers) {
  LineInfo info = lineInfo(bufferLine);
  ListMarker marker;
  marker.indent = info.indent;
  marker.rtl = info.rtl;
  if (info.block == "ul") {
    marker.kind = ListMarker::Kind::bullet;
  } else if (info.block == "cl") {
    marker.kind = ListMarker::Kind::checkbox;
    marker.checked = info.checked;
  } else if (info.block == "ol") {
    marker.kind = ListMarker::Kind::number;
    int number = 1;
    for (int line = bufferLine - 1; line >= 0; --line) {
      LineInfo before = lineInfo(line);
      bool list = before.block == "ul" || before.block == "ol" || before.block == "cl";
      if (!list || before.indent < info.indent) break;
      if (before.indent > info.indent) continue;
      if (before.block != "ol") break;
      if (numbers) {
        if (auto known = numbers->find(line); known != numbers->end()) {
          number += known->second;
          break;
        }
      }
      ++number;
    }
    marker.number = number;
    if (numbers) (*numbers)[bufferLine] = number;
  }
  return marker;
}

ListMarker RichTextEditor::listMarkerOf(int bufferLine) { return markerOf(bufferLine, nullptr); }

std::optional<Gdk::Rectangle> RichTextEditor::markerArea(int bufferLine) {
  auto iter = get_buffer()->get_iter_at_line(bufferLine);
  if (iter.get_line() != bufferLine) return std::nullopt;
  LineInfo info = lineInfo(bufferLine);
  if (info.block != "ul" && info.block != "ol" && info.block != "cl") return std::nullopt;
  Gdk::Rectangle first;
  get_iter_location(iter, first);
  int x = 0, y = 0;
  buffer_to_window_coords(Gtk::TEXT_WINDOW_WIDGET, first.get_x(), first.get_y(), x, y);
  int width = kBlockMargin - kMarkerGap;
  int left = info.rtl ? x + first.get_width() + kMarkerGap : x - kBlockMargin;
  return Gdk::Rectangle(left, y, width, first.get_height());
}

void RichTextEditor::drawMarkers(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto textWindow = get_window(Gtk::TEXT_WINDOW_TEXT);
  if (!textWindow || !gtk_cairo_should_draw_window(cr->cobj(), textWindow->gobj())) return;
  Gdk::Rectangle visible;
  get_visible_rect(visible);
  Gtk::TextIter top, bottom;
  int ignored = 0;
  get_line_at_y(top, visible.get_y(), ignored);
  get_line_at_y(bottom, visible.get_y() + visible.get_height(), ignored);
  // The text window's area: markers never draw over the border windows.
  int wx = 0, wy = 0;
  textWindow->get_position(wx, wy);
  cr->save();
  cr->rectangle(wx, wy, textWindow->get_width(), textWindow->get_height());
  cr->clip();
  Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
  std::map<int, int> numbers;
  for (int line = top.get_line(); line <= bottom.get_line(); ++line) {
    ListMarker marker = markerOf(line, &numbers);
    if (marker.kind == ListMarker::Kind::none) continue;
    auto area = markerArea(line);
    if (!area) continue;
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
    if (marker.kind == ListMarker::Kind::checkbox) {
      double x = area->get_x() + (area->get_width() - kCheckboxSize) / 2.0;
      double y = area->get_y() + (area->get_height() - kCheckboxSize) / 2.0;
      cr->set_line_width(1.5);
      cr->rectangle(x + 0.75, y + 0.75, kCheckboxSize - 1.5, kCheckboxSize - 1.5);
      if (marker.checked) {
        cr->fill();
        // The tick in white on dark text colours, in black on light ones.
        double light =
            0.299 * color.get_red() + 0.587 * color.get_green() + 0.114 * color.get_blue();
        double tick = light < 0.5 ? 1.0 : 0.0;
        cr->set_source_rgb(tick, tick, tick);
        cr->set_line_width(2);
        cr->move_to(x + 2.5, y + kCheckboxSize / 2.0);
        cr->line_to(x + kCheckboxSize / 2.2, y + kCheckboxSize - 3);
        cr->line_to(x + kCheckboxSize - 2.5, y + 3);
        cr->stroke();
      } else {
        cr->stroke();
      }
      continue;
    }
    static constexpr const char* kBullets[] = {"\u2022", "\u25E6", "\u25AA"};
    std::string text = marker.kind == ListMarker::Kind::bullet
                           ? kBullets[marker.indent % 3]
                           : std::to_string(marker.number) + ".";
    auto layout = create_pango_layout(text);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    double x = marker.rtl ? area->get_x() : area->get_x() + area->get_width() - width;
    double y = area->get_y() + (area->get_height() - height) / 2.0;
    cr->move_to(x, y);
    layout->show_in_cairo_context(cr);
  }
  cr->restore();
}

std::optional<int> RichTextEditor::checkboxLineAt(int x, int y) {
  int bx = 0, by = 0;
  window_to_buffer_coords(Gtk::TEXT_WINDOW_WIDGET, x, y, bx, by);
  Gtk::TextIter iter;
  int lineTop = 0;
  get_line_at_y(iter, by, lineTop);
  int line = iter.get_line();
  if (listMarkerOf(line).kind != ListMarker::Kind::checkbox) return std::nullopt;
  auto area = markerArea(line);
  if (!area || x < area->get_x() || x >= area->get_x() + area->get_width() || y < area->get_y() ||
      y >= area->get_y() + area->get_height())
    return std::nullopt;
  return line;
}

// Ticks or clears a check box as one undo step.
void RichTextEditor::toggleChecked(int bufferLine) {
  size_t position = positionOf(get_buffer()->get_iter_at_line(bufferLine).get_offset());
  DeltaAttributes attributes;
  attributes.setRaw("checked",
                    controller_->lineAttributesAt(position).isTrue("checked") ? "null" : "true");
  controller_->sealHistory();
  controller_->formatText(position, 0, attributes);
  controller_->sealHistory();
}

}  // namespace quorvel::ui
