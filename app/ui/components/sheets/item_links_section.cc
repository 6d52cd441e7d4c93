/*
 * Shows the links of one item as a list, with a button to remove each and one to add another
 * through a search dialog. The provider holds the links: adding and removing go to it, and its
 * listener calls rebuild(), which fills the rows from linksFor(). showLinkPickerDialog() stands
 * apart from the section and only answers the chosen hit; openPicker() turns that hit into a link.
 * Both lists are keyed by strings, so an activated row is traced back to its link or hit through
 * its key.
 */
#include "app/ui/components/sheets/item_links_section.h"

#include <map>

#include "app/common/text/utf16.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {
namespace {

Gtk::Label* oneLine(const std::string& text) {
  auto* label = ellipsizedLabel(text);
  return label;
}

// get_children() returns a vector of its own, so deleting a child, which also takes it out of the
// box, does not disturb the loop. Use it only on boxes whose children were made with new.
void clearBox(Gtk::Box& box) {
  for (Gtk::Widget* child : box.get_children()) delete child;
}

}  // namespace

ItemLinksSection::ItemLinksSection(ItemLinksSectionParams params)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), params_(std::move(params)) {
  set_name("__item_links_section__");
  // While this is set, a parent's show_all() passes the section by. With no provider or no item id
  // the constructor returns early and leaves it set, so the section stays an empty, hidden box.
  set_no_show_all(true);
  if (params_.links == nullptr || params_.itemId.empty()) return;
  const AppLocalizations& l10n = params_.catalog.l10n();
  set_margin_top(12);
  set_halign(Gtk::ALIGN_FILL);
  heading_.set_text(l10n.linksTitle());
  heading_.set_xalign(0);
  heading_.get_style_context()->add_class("app-section-label");
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_SEMIBOLD);
  attributes.insert(weight);
  heading_.set_attributes(attributes);
  pack_start(heading_, Gtk::PACK_SHRINK);

  rows_.set_selection_mode(Gtk::SELECTION_NONE);
  rows_.get_accessible()->set_name(l10n.linksTitle());
  // Looks up the text that rebuild() stored for the key; an unknown key gives an empty name.
  rows_.setRowName([this](const std::string& key) {
    auto found = rowNames_.find(key);
    return found == rowNames_.end() ? std::string() : found->second;
  });
  rows_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (row) openLink(rows_.keyOf(*row));
  });
  rowsView_.set_shadow_type(Gtk::SHADOW_NONE);
  rowsView_.add(rows_);
  pack_start(rowsView_, Gtk::PACK_SHRINK);

  auto* addContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  addContent->pack_start(*Gtk::manage(new AppIcon("add_link", 18)), Gtk::PACK_SHRINK);
  addContent->pack_start(*Gtk::manage(new Gtk::Label(l10n.linksAdd())), Gtk::PACK_SHRINK);
  add_.add(*addContent);
  add_.set_relief(Gtk::RELIEF_NONE);
  add_.set_halign(Gtk::ALIGN_START);
  add_.get_accessible()->set_name(l10n.linksAdd());
  add_.signal_clicked().connect([this] { openPicker(); });
  pack_start(add_, Gtk::PACK_SHRINK);

  // Registered only past the early return, so rebuild() can rely on params_.links being set.
  changed_ = params_.links->addListener([this] { rebuild(); });
  rebuild();
  set_no_show_all(false);
  show_all();
}

// The listener holds a bare this, so it is cut before the members it uses are destroyed.
ItemLinksSection::~ItemLinksSection() { changed_.disconnect(); }

// Runs once at construction and then whenever the provider calls the listener. The link ids, in
// the provider's order, go to the list with one lambda that makes an empty row and one that fills
// it. The filling lambda refers to the local byId, so it must not be kept beyond update().
void ItemLinksSection::rebuild() {
  const AppLocalizations& l10n = params_.catalog.l10n();
  const auto links = params_.links->linksFor(params_.module, params_.itemId);
  std::vector<std::string> keys;
  std::map<std::string, ResolvedLink> byId;
  for (const auto& link : links) {
    keys.push_back(link.linkId);
    byId.emplace(link.linkId, link);
  }
  rows_.update(
      keys,
      [](const std::string&) -> Gtk::Widget* {
        return Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      },
      [this, &byId, &l10n](Gtk::Widget& widget, const std::string& key) {
        // The lambda above makes each row's widget as a Box, which is what this cast relies on.
        // Clearing first lets a row that already has content be filled again.
        auto& row = static_cast<Gtk::Box&>(widget);
        clearBox(row);
        // keys and byId are filled in the same loop, so at() finds each key of the list.
        const ResolvedLink& link = byId.at(key);
        const bool unavailable = link.missing || link.deleted;
        std::string text;
        // missing is tested first, so a link with both flags reads as unavailable. A deleted link
        // without a title passes an empty string, while a live one with no title or an empty one
        // gets the untitled text.
        if (link.missing)
          text = l10n.linksUnavailable();
        else if (link.deleted)
          text = l10n.linksDeleted(link.title.value_or(""));
        else
          text = link.title && !link.title->empty() ? *link.title : l10n.trashUntitled();
        rowNames_[key] = text;
        row.pack_start(*Gtk::manage(new AppIcon(moduleIconName(link.module), 18)),
                       Gtk::PACK_SHRINK);
        Gtk::Label* label = oneLine(text);
        if (unavailable) {
          label->get_style_context()->add_class("dim-label");
          Pango::AttrList attributes;
          auto italic = Pango::Attribute::create_attr_style(Pango::STYLE_ITALIC);
          attributes.insert(italic);
          label->set_attributes(attributes);
        }
        row.pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
        auto* remove = Gtk::manage(new Gtk::Button());
        sheetIconButton(*remove, "close", 18, l10n.linksRemove());
        // The key is copied into the slot, because the parameter is only a reference and the click
        // comes later.
        remove->signal_clicked().connect([this, key] { unlink(key); });
        row.pack_end(*remove, Gtk::PACK_SHRINK);
        row.show_all();
        // Set both ways on each fill, because a link can become unavailable, or available again,
        // while its row stays.
        if (Gtk::ListBoxRow* listRow = rows_.rowFor(key)) listRow->set_activatable(!unavailable);
      });
  rows_.set_visible(!keys.empty());
  rowsView_.set_visible(!keys.empty());
}

// Asks the provider again instead of relying on what the row showed. Answers false for an unknown
// id and for a missing or deleted link. closeRoute and navigation are both optional: without
// navigation the route is closed, nothing is opened, and the answer is still true.
bool ItemLinksSection::openLink(const std::string& linkId) {
  for (const auto& link : params_.links->linksFor(params_.module, params_.itemId)) {
    if (link.linkId != linkId) continue;
    if (link.missing || link.deleted) return false;
    // The sheet goes first: the section may be gone once it has closed.
    NavigationProvider* navigation = params_.navigation;
    if (params_.closeRoute) params_.closeRoute();
    if (navigation) navigation->openItem(link.module, link.id);
    return true;
  }
  return false;
}

// Leaves the rows alone; they change when the listener calls rebuild().
void ItemLinksSection::unlink(const std::string& linkId) { params_.links->unlink(linkId); }

void ItemLinksSection::openPicker() {
  // A second press while the picker is open does nothing; a picker that has closed is replaced by
  // a new one.
  if (picker_ && picker_->isOpen()) return;
  picker_ = showLinkPickerDialog(
      *this, *params_.links, params_.catalog, params_.module, params_.itemId,
      // The link belongs to the item, not to the sheet: it is made even if the sheet has gone.
      [links = params_.links, module = params_.module,
       itemId = params_.itemId](std::optional<SearchHit> hit) {
        if (hit) links->link(itemId, module, hit->itemId, hit->module);
      });
}

// The dialog's lambdas refer to links and l10n, so both must outlive it. The shared vector found
// joins the search to the answer: refresh fills it, and activating a row looks the key up in it.
// openPicker() passes the item's own module and id, which are used to keep that item out of the
// hits.
std::shared_ptr<DialogHandle<SearchHit>> showLinkPickerDialog(Gtk::Widget& context,
                                                              const LinksProvider& links,
                                                              const CatalogHolder& catalog,
                                                              AppModule module, std::string itemId,
                                                              DialogCallback<SearchHit> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  return showAppDialog<SearchHit>(
      context,
      [&links, &l10n, module, itemId](DialogHandle<SearchHit>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        column->set_name("__link_picker__");
        column->set_size_request(380, 400);
        auto* field = Gtk::manage(new Gtk::Entry());
        field->set_placeholder_text(l10n.searchEverythingHint());
        field->get_accessible()->set_name(l10n.searchEverythingHint());
        column->pack_start(*field, Gtk::PACK_SHRINK);
        auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        auto* hits = Gtk::manage(new KeyedList());
        hits->set_name("__link_picker_hits__");
        hits->set_selection_mode(Gtk::SELECTION_NONE);
        // Shared because the lambda below stays with the list while each refresh writes new names;
        // both need the same map after this builder has returned.
        auto names = std::make_shared<std::map<std::string, std::string>>();
        hits->setRowName([names](const std::string& key) {
          auto found = names->find(key);
          return found == names->end() ? std::string() : found->second;
        });
        auto* empty = Gtk::manage(new Gtk::Label());
        wrapCentred(*empty);
        empty->get_style_context()->add_class("dim-label");
        auto* area = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        area->pack_start(*hits, Gtk::PACK_SHRINK);
        area->pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
        scroller->add(*area);
        column->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

        auto found = std::make_shared<std::vector<SearchHit>>();
        // The field's signal gets a copy of this closure. The copies share found and names through
        // their pointers, so the direct call at the end and the later ones work on the same
        // results.
        auto refresh = [&links, &l10n, module, itemId, field, hits, empty, found, names] {
          const std::string query = field->get_text().raw();
          *found = GlobalSearch::run(query, module, links.sources().all());
          // An item is not offered as a link to itself. Module and id are compared together, since
          // the id alone would also drop an item of another module that has the same id.
          std::erase_if(*found, [&](const SearchHit& hit) {
            return hit.module == module && hit.itemId == itemId;
          });
          std::vector<std::string> keys;
          std::map<std::string, const SearchHit*> byKey;
          for (const SearchHit& hit : *found) {
            // For the same reason the key joins both: id 42 in two modules gives two keys, each
            // with its own prefix before ":42". The activation handler below builds the key in the
            // same way, so the two must change together.
            std::string key = std::string(backendKey(hit.module)) + ":" + hit.itemId;
            // Points into *found, so it holds only until the next search replaces that vector;
            // byKey ends with this call.
            byKey.emplace(key, &hit);
            (*names)[key] = hit.title.empty() ? l10n.trashUntitled() : hit.title;
            keys.push_back(std::move(key));
          }
          hits->update(
              keys,
              [](const std::string&) -> Gtk::Widget* {
                return Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
              },
              [&byKey, &l10n, hits](Gtk::Widget& widget, const std::string& key) {
                auto& row = static_cast<Gtk::Box&>(widget);
                clearBox(row);
                const SearchHit& hit = *byKey.at(key);
                row.pack_start(*Gtk::manage(new AppIcon(moduleIconName(hit.module), 18)),
                               Gtk::PACK_SHRINK);
                const std::string title = hit.title.empty() ? l10n.trashUntitled() : hit.title;
                // A flat button, so a pointer, the keyboard and assistive tools pick alike.
                auto* pick = Gtk::manage(new Gtk::Button());
                pick->set_relief(Gtk::RELIEF_NONE);
                pick->add(*oneLine(title));
                pick->get_accessible()->set_name(title);
                // Activates the list row instead of closing the dialog here, so the button and the
                // row end in the same row-activated handler.
                pick->signal_clicked().connect([hits, key] {
                  if (Gtk::ListBoxRow* listRow = hits->rowFor(key)) listRow->activate();
                });
                row.pack_start(*pick, Gtk::PACK_EXPAND_WIDGET);
                row.show_all();
              });
          const std::string trimmed = trimmedText(query);
          // The limit is in UTF-16 units of the trimmed query: "a " counts 1 and gets the prompt,
          // "ab" counts 2 and gets the no-results text. A single character beyond U+FFFF, such as
          // U+1F600, already counts 2.
          empty->set_text(utf16Length(trimmed) >= 2 ? l10n.searchEverythingNoResults(trimmed)
                                                    : l10n.searchEverythingPrompt());
          empty->set_visible(found->empty());
          hits->set_visible(!found->empty());
        };
        field->signal_changed().connect(refresh);
        hits->signal_row_activated().connect([&handle, hits, found](Gtk::ListBoxRow* row) {
          if (!row) return;
          const std::string key = hits->keyOf(*row);
          // If no hit has this key the loop ends without an answer and the dialog stays open.
          for (const SearchHit& hit : *found) {
            if (std::string(backendKey(hit.module)) + ":" + hit.itemId == key) {
              handle.close(hit);
              return;
            }
          }
        });
        setInitialFocus(*field);
        // Opening the dialog does not change the field's text, so no signal comes by itself; this
        // call makes the first state.
        refresh();

        // Closing with none makes the callback from openPicker() add no link.
        auto* cancel = Gtk::manage(new AppButton(
            l10n.accountCancel(), [&handle] { handle.close(std::nullopt); },
            AppButtonVariant::text));
        AppDialogParams dialog;
        dialog.title = l10n.linksAdd();
        dialog.content = column;
        dialog.actions = {cancel};
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
