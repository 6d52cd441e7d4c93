#include "app/ui/views/notes/notes_view.h"

#include <algorithm>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/notes/notes_ai_tools_dialog.h"

namespace quorvel::ui {
namespace {

constexpr double kListTopInset = 62;
constexpr double kCardsTopInset = 64;

std::string layoutKey(NoteViewLayout layout) { return std::string(name(layout)); }

}  // namespace

void NoteListGrid::place(double width) {
  placements_.clear();
  double y = 0;
  for (std::size_t i = 0; i < itemCount(); ++i) {
    const double h = height_(i, width);
    placements_.push_back({i, {0, y, width, h}});
    y += h;
  }
  contentHeight_ = y;
}

NotesView::NotesView(NotesViewContext context)
    : context_(std::move(context)),
      actions_(context_, *this),
      addButton_([this] { addNote(); },
                 [this] {
                   if (context_.quickCapture)
                     context_.quickCapture();
                   else
                     addNote();
                 },
                 &notesTabTheme()) {
  get_style_context()->add_class("notes-view");
  allNotes_.set_halign(Gtk::ALIGN_CENTER);
  allNotes_.set_valign(Gtk::ALIGN_CENTER);
  bindText(allNotes_, context_.catalog, &AppLocalizations::allNotes);
  pages_.add(allNotes_, "allNotes");
  pages_.add(body_, "body");
  add(pages_);

  addButton_.set_halign(Gtk::ALIGN_END);
  addButton_.set_valign(Gtk::ALIGN_END);
  addButton_.set_margin_end(16);
  addButton_.set_margin_bottom(static_cast<int>(moduleAddButtonBottom(*this)));
  addButton_.set_no_show_all(true);
  add_overlay(addButton_);
  relabel(addButton_, context_.catalog, [this](const AppLocalizations& l10n) {
    addButton_.set_tooltip_text(l10n.noteNew());
    setAccessible(addButton_, ATK_ROLE_PUSH_BUTTON, l10n.noteNew());
  });

  context_.notes.addListener(sigc::mem_fun(*this, &NotesView::refresh));
  show_all();
  refresh();
}

NotesView::~NotesView() = default;

void NotesView::refresh() {
  NotesProvider& notes = context_.notes;
  items_ = notes.notes();
  const bool listSelected = notes.selectedListId().has_value();
  const bool project = notes.projectViewActive();
  const bool tagged = !notes.tagFilter().empty();
  const bool wholeModule = !listSelected && !project && !tagged;
  const bool adding = listSelected && !project && !tagged;
  const bool hasNotes = !items_.empty();

  if (!wholeModule && notes.lists().empty()) {
    pages_.set_visible_child("allNotes");
    addButton_.hide();
    contentKey_ = "allNotes";
    return;
  }
  pages_.set_visible_child("body");
  std::string key;
  if (hasNotes) {
    key = layoutKey(notes.viewLayout());
  } else if (adding) {
    key = "plusHint";
  } else {
    key = "nothing";
  }
  setContent(key, hasNotes);
  fillContent();
  addButton_.set_visible(adding);
}

void NotesView::setContent(const std::string& key, bool hasNotes) {
  if (key == contentKey_ && content_) return;
  contentKey_ = key;
  if (pull_) body_.remove(*pull_);
  pull_.reset();
  content_ = buildContent(key);
  PullToSearchParams params;
  params.primaryIcon = "search";
  params.allowSync = true;
  pull_ = std::make_unique<PullToSearchWrapper>(*content_, hasNotes, params, context_.catalog);
  body_.pack_start(*pull_, true, true);
  pull_->show_all();
}

bool NotesView::hasTags(std::size_t index) const {
  return index < items_.size() && !shownTags(*items_[index], context_.notes.tags()).empty();
}

std::unique_ptr<Gtk::Widget> NotesView::buildContent(const std::string& key) {
  if (key == "plusHint") {
    auto hint = std::make_unique<ListEmptyHint>(context_.catalog.l10n().listEmptyUsePlusHint());
    relabel(*hint, context_.catalog, [hint = hint.get()](const AppLocalizations& l10n) {
      hint->setMessage(l10n.listEmptyUsePlusHint());
    });
    return hint;
  }
  if (key == "nothing") return std::make_unique<Gtk::Box>();
  const double bottom = moduleListBottomPadding(*this);
  auto dropRow = [this](const std::string& dragged, const std::string& target) {
    // After the drag's own handlers: the drop rebuilds the rows.
    Glib::signal_idle().connect_once(
        sigc::track_obj([this, dragged, target] { this->dropRow(dragged, target); }, *this));
  };
  auto dropCard = [this](const std::string& dragged, const std::string& target) {
    Glib::signal_idle().connect_once(
        sigc::track_obj([this, dragged, target] { this->dropCard(dragged, target); }, *this));
  };
  if (key == "list") {
    auto grid = std::make_unique<NoteListGrid>(
        [this](std::size_t index, double width) {
          return index < items_.size() ? NoteRow::heightFor(*items_[index], hasTags(index), width)
                                       : 0.0;
        },
        [this, dropRow](std::size_t) -> Gtk::Widget* {
          return Gtk::make_managed<NoteRow>(actions_, dropRow);
        },
        [this](Gtk::Widget& widget, std::size_t index) {
          if (index < items_.size()) static_cast<NoteRow&>(widget).bind(items_[index]);
        });
    grid->setPadding({0, kListTopInset, 0, bottom});
    grid->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    return grid;
  }
  auto create = [this, key, dropCard](std::size_t) -> Gtk::Widget* {
    auto* card = Gtk::make_managed<NoteCard>(actions_, dropCard);
    if (key == "cards") card->setOfferedHeight(std::nullopt);
    return card;
  };
  auto update = [this](Gtk::Widget& widget, std::size_t index) {
    if (index < items_.size()) static_cast<NoteCard&>(widget).bind(items_[index]);
  };
  std::unique_ptr<VirtualTileGrid> grid;
  if (key == "tiles") {
    layout::MosaicSettings settings{8, 104, 112, 340, 340};
    grid = std::make_unique<MosaicGrid>(
        [this](std::size_t index) {
          return index < items_.size() ? noteContentScore(*items_[index]) : 0.0;
        },
        settings, create, update);
  } else if (key == "cards") {
    grid = std::make_unique<ColumnMasonry>(
        [this](std::size_t index, double width) {
          return index < items_.size()
                     ? NoteCard::naturalHeight(*items_[index], hasTags(index), width)
                     : 0.0;
        },
        create, update, 8, 260);
  } else {
    grid = std::make_unique<UniformTileGrid>(220, create, update, 260, 8);
  }
  grid->setPadding({12, kCardsTopInset, 12, bottom});
  grid->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  return grid;
}

void NotesView::fillContent() {
  auto* grid = dynamic_cast<VirtualTileGrid*>(content_.get());
  if (!grid) return;
  std::vector<std::string> keys;
  keys.reserve(items_.size());
  for (const auto& note : items_) keys.push_back(note->id);
  grid->setKeys(std::move(keys));
}

NoteRow* NotesView::rowFor(const std::string& noteId) const {
  auto* grid = dynamic_cast<NoteListGrid*>(content_.get());
  return grid ? dynamic_cast<NoteRow*>(grid->widgetFor(noteId)) : nullptr;
}

NoteCard* NotesView::cardFor(const std::string& noteId) const {
  auto* grid = dynamic_cast<VirtualTileGrid*>(content_.get());
  return grid ? dynamic_cast<NoteCard*>(grid->widgetFor(noteId)) : nullptr;
}

void NotesView::dropRow(const std::string& draggedId, const std::string& targetId) {
  auto indexOf = [this](const std::string& id) -> std::optional<size_t> {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i]->id == id) return i;
    }
    return std::nullopt;
  };
  const auto from = indexOf(draggedId);
  const auto target = indexOf(targetId);
  if (!from || !target || *from == *target) return;
  // The gap counts places before the dragged row is taken out: moving down lands after the
  // target row.
  const size_t to = *from < *target ? *target + 1 : *target;
  context_.notes.reorderNotes(*from, to);
}

void NotesView::dropCard(const std::string& draggedId, const std::string& targetId) {
  if (draggedId == targetId) return;
  std::vector<NotePtr> sequence = items_;
  auto find = [&sequence](const std::string& id) {
    return std::find_if(sequence.begin(), sequence.end(),
                        [&id](const NotePtr& note) { return note->id == id; });
  };
  auto dragged = find(draggedId);
  auto target = find(targetId);
  if (dragged == sequence.end() || target == sequence.end()) return;
  const auto targetIndex = static_cast<size_t>(target - sequence.begin());
  NotePtr moving = *dragged;
  sequence.erase(dragged);
  sequence.insert(sequence.begin() + static_cast<std::ptrdiff_t>(targetIndex), moving);
  context_.notes.reorderNotesInOrder(sequence);
}

void NotesView::addNote() {
  NotesProvider& notes = context_.notes;
  std::optional<std::string> listId = notes.selectedListId();
  if (!listId && !notes.lists().empty()) listId = notes.lists().front()->id;
  if (listId && context_.newNote) context_.newNote(*listId);
}

}  // namespace quorvel::ui
