/*
 * Shows the notes of the holder's current scope and refreshes them whenever the holder reports a
 * change. refresh takes the notes into items_, picks a content key and sets it on the page frame,
 * for which buildContent makes the matching widget; the grids get their rows or cards through
 * callbacks that read items_ by index. Drops and the add button go back to the holder or the
 * newNote hook and leave items_ alone.
 */
#include "app/ui/views/notes/notes_view.h"

#include "app/common/state/reorder.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/notes/notes_ai_tools_dialog.h"

namespace quorvel::ui {
namespace {

constexpr double kListTopInset = 62;
constexpr double kCardsTopInset = 64;

std::string layoutKey(NoteViewLayout layout) { return std::string(name(layout)); }

}  // namespace

// The base reads the catalog before context is moved, and actions_ is built on the stored
// context_, so context_ must stay declared ahead of it.
NotesView::NotesView(NotesViewContext context)
    : ModulePageFrame(context.catalog, {&notesTabTheme(), &AppLocalizations::noteNew, false},
                      modulePull(nullptr, {}, nullptr)),
      context_(std::move(context)),
      actions_(context_, *this) {
  get_style_context()->add_class("notes-view");
  stackUnderName(body(), &AppLocalizations::allNotes, "allNotes");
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
  // A project or tag view outranks a selected list: with a list selected and a tag filter set,
  // adding is false, so no add button is asked for and an empty result gives "nothing" instead of
  // "plusHint".
  const bool adding = listSelected && !project && !tagged;
  const bool hasNotes = !items_.empty();

  // All notes goes on to showMain even when there are no lists.
  if (!wholeModule && notes.lists().empty()) {
    showName();
    return;
  }
  showMain();
  std::string key;
  if (hasNotes) {
    key = layoutKey(notes.viewLayout());
  } else if (adding) {
    key = "plusHint";
  } else {
    key = "nothing";
  }
  setContent(key, hasNotes);
  // Comes after setContent, since the keys are meant for the grid of the content just set;
  // contents without a grid are passed over.
  if (auto* grid = this->grid()) grid->setKeys(itemKeys(items_));
  showAddButton(adding);
}

// The bound check covers a grid that asks with an index past the present items.
bool NotesView::hasTags(std::size_t index) const {
  return index < items_.size() && !shownTags(*items_[index], context_.notes.tags()).empty();
}

std::unique_ptr<Gtk::Widget> NotesView::buildContent(const std::string& key) {
  if (key == "plusHint") return plusHint();
  if (key == "nothing") return std::make_unique<Gtk::Box>();
  const double bottom = moduleListBottomPadding(*this);
  if (key == "list") {
    auto grid = std::make_unique<RowColumnGrid>(
        [this](std::size_t index, double width) {
          return index < items_.size() ? NoteRow::heightFor(*items_[index], hasTags(index), width)
                                       : 0.0;
        },
        [this](std::size_t) -> Gtk::Widget* {
          return Gtk::make_managed<NoteRow>(
              actions_, afterDrag(*this, [this](const std::string& dragged,
                                                const std::string& target) {
                dropRow(dragged, target);
              }));
        },
        bindItems<NoteRow>(items_));
    grid->setPadding({0, kListTopInset, 0, bottom});
    grid->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    return grid;
  }
  auto create = [this, key](std::size_t) -> Gtk::Widget* {
    auto* card = Gtk::make_managed<NoteCard>(
        actions_, afterDrag(*this, [this](const std::string& dragged, const std::string& target) {
          dropCard(dragged, target);
        }));
    if (key == "cards") card->setOfferedHeight(std::nullopt);
    return card;
  };
  ModuleCardLayouts layouts{
      [this](std::size_t index) {
        return index < items_.size() ? noteContentScore(*items_[index]) : 0.0;
      },
      {8, 104, 112, 340, 340},
      [this](std::size_t index, double width) {
        return index < items_.size()
                   ? NoteCard::naturalHeight(*items_[index], hasTags(index), width)
                   : 0.0;
      },
      220};
  auto grid = makeCardGrid(key, layouts, create, bindItems<NoteCard>(items_));
  grid->setPadding({12, kCardsTopInset, 12, bottom});
  return grid;
}

// Rows are reordered with a single move, while dropCard hands over a whole new order; a drop that
// yields no move changes nothing.
void NotesView::dropRow(const std::string& draggedId, const std::string& targetId) {
  if (auto move = rowDropMove(items_, itemIdOf, draggedId, targetId))
    context_.notes.reorderNotes(move->first, move->second);
}

void NotesView::dropCard(const std::string& draggedId, const std::string& targetId) {
  if (auto order = cardDropOrder(items_, itemIdOf, draggedId, targetId))
    context_.notes.reorderNotesInOrder(*order);
}

void NotesView::addNote() {
  NotesProvider& notes = context_.notes;
  std::optional<std::string> listId = notes.selectedListId();
  // Falls back to the first list, so from All Notes a new note still gets a list.
  if (!listId && !notes.lists().empty()) listId = notes.lists().front()->id;
  if (listId && context_.newNote) context_.newNote(*listId);
}

}  // namespace quorvel::ui
