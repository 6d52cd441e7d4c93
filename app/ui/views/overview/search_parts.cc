/*
 * Gives the searching screens their label styling, their icons and a cache of searchable items. A
 * holder's notification marks its module stale and is passed on through the changed signal;
 * items() then reads the stale modules again and starts the idle work that prepares them slice by
 * slice. Reading is thus put off until a search asks for it.
 */
#include "app/ui/views/overview/search_parts.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "app/providers/links/note_search_texts.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"

namespace quorvel::ui {

namespace {

// The factor 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896. Alpha is
// dropped.
Pango::Attribute foregroundOf(color::Argb argb) {
  return Pango::Attribute::create_attr_foreground(static_cast<guint16>(color::redOf(argb) * 257),
                                                  static_cast<guint16>(color::greenOf(argb) * 257),
                                                  static_cast<guint16>(color::blueOf(argb) * 257));
}

}  // namespace

// The new list replaces all attributes the label had, so a label can be recoloured by calling this
// again.
void styleSearchLabel(Gtk::Label& label, color::Argb argb, bool heading) {
  Pango::AttrList attributes;
  auto colour = foregroundOf(argb);
  attributes.insert(colour);
  // Logical pixels, as every text size: 12 points would be 16 px, above the titles' 14.
  auto size = Pango::Attribute::create_attr_size_absolute(12 * PANGO_SCALE);
  attributes.insert(size);
  if (heading) {
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(weight);
    auto spacing = Pango::Attribute::create_attr_letter_spacing(
        static_cast<int>(std::lround(0.6 * PANGO_SCALE)));
    attributes.insert(spacing);
  }
  label.set_attributes(attributes);
}

Gtk::Label* oneLine(const std::string& text) {
  auto* label = ellipsizedLabel(text);
  label->set_single_line_mode(true);
  return label;
}

const char* hitIcon(AppModule module) {
  if (module == AppModule::tasks) return "add_task";
  if (module == AppModule::notes) return "note";
  return moduleIconName(module);
}

// Every module starts stale, so the first items() reads them all. A module for which nothing
// notifies keeps what that read gave.
SearchItemCache::SearchItemCache(const LinkSources& sources) : sources_(sources) {
  stale_.fill(true);
  auto readAgain = [this](AppModule module) {
    return [this, module] {
      // Marked before the signal goes out: a listener that searches at once must already get the
      // new items.
      stale_[appModuleIndex(module)] = true;
      changed_.emit(module);
    };
  };
  for (AppModule module : kAppModules) {
    ChangeNotifier* holder = sources_.holders[appModuleIndex(module)];
    if (holder) connections_.push_back(holder->addListener(readAgain(module)));
  }
  // Note texts a search found still unread are read now.
  if (sources_.noteTexts)
    connections_.push_back(sources_.noteTexts->addListener(readAgain(AppModule::notes)));
}

SearchItemCache::~SearchItemCache() {
  // The idle handler works on this object's vectors and must not run after it.
  preparing_.disconnect();
  for (auto& connection : connections_) connection.disconnect();
}

const GlobalSearch::ModuleItems& SearchItemCache::items() {
  for (AppModule module : kAppModules) {
    const int index = appModuleIndex(module);
    if (!stale_[index]) continue;
    items_[index] = sources_.itemsOf(module);
    // Newly read items are all unprepared, so the count restarts with them.
    prepared_[index] = 0;
    stale_[index] = false;
  }
  // The connection ends when prepareSome() returns false; a later call starts it again.
  if (!preparing_.connected())
    preparing_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &SearchItemCache::prepareSome));
  return items_;
}

// Handles one slice of one module per idle call, with prepared_ as its bookmark. For 1200 items
// the slices are 0 to 500, 500 to 1000 and 1000 to 1200; the next call moves on to another module.
bool SearchItemCache::prepareSome() {
  // A slice short enough that a keystroke waits for it unnoticed.
  constexpr size_t kSlice = 500;
  for (size_t index = 0; index < items_.size(); ++index) {
    std::vector<LinkableItem>& items = items_[index];
    const size_t from = prepared_[index];
    if (from >= items.size()) continue;
    const size_t to = std::min(items.size(), from + kSlice);
    GlobalSearch::prepare(std::span<LinkableItem>(items).subspan(from, to - from));
    prepared_[index] = to;
    return true;
  }
  return false;
}

}  // namespace quorvel::ui
