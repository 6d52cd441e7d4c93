/*
 * Builds a scrolling help page from a fixed table of sections, shown as expander cards, with a
 * support panel of link buttons below them. The constructor creates cards without texts;
 * relabelAll fills them by index from the catalogue, and is registered through relabel so that a
 * change of language rewrites them in place. Section bodies go through setBodyText, which turns
 * marked-up spans into one plain string plus Pango attributes. A press on a link button reaches
 * open, which hands the address to the URL opener and reports a failure in a snack bar.
 * openHelpView pushes the whole page as a subpage.
 */
#include "app/ui/views/help/help_view.h"

#include <pango/pango.h>

#include <array>
#include <exception>

#include "app/common/debug_log.h"
#include "app/common/text/help_markup.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/views/common/subpage_route.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::ui {
namespace {

constexpr double kLineHeight = 1.45;
constexpr int kSectionGap = 10;

// The texts are pointers to catalogue member functions rather than strings, so the table can be
// constexpr and the same entry can be read again from another language's catalogue.
struct SectionTexts {
  const char* icon;
  CatalogText title;
  CatalogText body;
};

// The same list on every platform: the widget and dictation texts say themselves that this
// desktop has neither.
constexpr std::array<SectionTexts, 23> kSections = {{
    {"flag", &AppLocalizations::helpSectionGettingStarted,
     &AppLocalizations::helpSectionGettingStartedBody},
    {"today", &AppLocalizations::helpSectionToday, &AppLocalizations::helpSectionTodayBody},
    {"search", &AppLocalizations::helpSectionSearch, &AppLocalizations::helpSectionSearchBody},
    {"bolt", &AppLocalizations::helpSectionCapture, &AppLocalizations::helpSectionCaptureBody},
    {"check_circle", &AppLocalizations::helpSectionTasks, &AppLocalizations::helpSectionTasksBody},
    {"notes", &AppLocalizations::helpSectionNotes, &AppLocalizations::helpSectionNotesBody},
    {"folder", &AppLocalizations::helpSectionDocuments,
     &AppLocalizations::helpSectionDocumentsBody},
    {"calendar_today", &AppLocalizations::helpSectionEvents,
     &AppLocalizations::helpSectionEventsBody},
    {"edit", &AppLocalizations::helpSectionScratchpad,
     &AppLocalizations::helpSectionScratchpadBody},
    {"workspaces", &AppLocalizations::helpSectionProjects,
     &AppLocalizations::helpSectionProjectsBody},
    {"link", &AppLocalizations::helpSectionLinks, &AppLocalizations::helpSectionLinksBody},
    {"bookmarks", &AppLocalizations::helpSectionTemplates,
     &AppLocalizations::helpSectionTemplatesBody},
    {"notifications", &AppLocalizations::helpSectionNotifications,
     &AppLocalizations::helpSectionNotificationsBody},
    {"group", &AppLocalizations::helpSectionSharing, &AppLocalizations::helpSectionSharingBody},
    {"sync", &AppLocalizations::helpSectionSync, &AppLocalizations::helpSectionSyncBody},
    {"auto_awesome", &AppLocalizations::helpSectionAi, &AppLocalizations::helpSectionAiBody},
    {"mic", &AppLocalizations::helpSectionDictation, &AppLocalizations::helpSectionDictationBody},
    {"widgets", &AppLocalizations::helpSectionWidget, &AppLocalizations::helpSectionWidgetBody},
    {"keyboard", &AppLocalizations::helpSectionShortcuts,
     &AppLocalizations::helpSectionShortcutsBody},
    {"import_export", &AppLocalizations::helpSectionData, &AppLocalizations::helpSectionDataBody},
    {"insights", &AppLocalizations::helpSectionReview, &AppLocalizations::helpSectionReviewBody},
    {"palette", &AppLocalizations::helpSectionAppearance,
     &AppLocalizations::helpSectionAppearanceBody},
    {"shield", &AppLocalizations::helpSectionPrivacy, &AppLocalizations::helpSectionPrivacyBody},
}};

// Start and end are byte offsets into the UTF-8 text, end exclusive, as Pango counts them;
// std::string::size() gives just that. Character counts would shift the runs after the first
// non-ASCII letter. The list takes ownership of the attribute, so the caller must not free it or
// insert it twice.
void addAttribute(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

// Plain text with attributes, never markup: a "<" or "&" of any language shows as written.
void setBodyText(Gtk::Label& label, const std::string& text, bool withMarkup) {
  // Grows span by span, so its size before and after an append is the byte range of that span.
  // With a plain "Tap " followed by a bold "Save", the bold run is 4 to 8. Without markup the
  // whole text is a single span.
  std::string shown;
  PangoAttrList* attributes = pango_attr_list_new();
  for (const HelpMarkupSpan& span :
       withMarkup ? helpMarkupSpans(text) : std::vector<HelpMarkupSpan>{{text}}) {
    const size_t start = shown.size();
    shown += span.text;
    if (span.style == HelpSpanStyle::bold) {
      addAttribute(attributes, pango_attr_weight_new(static_cast<PangoWeight>(600)), start,
                   shown.size());
    } else if (span.style == HelpSpanStyle::italic) {
      addAttribute(attributes, pango_attr_style_new(PANGO_STYLE_ITALIC), start, shown.size());
    }
  }
  // Covers the full text, so it has to come after the loop, when the final length is known.
  addAttribute(attributes, pango_attr_line_height_new(kLineHeight), 0, shown.size());
  label.set_text(shown);
  // Set through the C call because the list was built with the C API. The label takes its own
  // reference, so the one held here is dropped on the next line; without that the list would leak
  // on each change of language.
  gtk_label_set_attributes(label.gobj(), attributes);
  pango_attr_list_unref(attributes);
}

}  // namespace

// The card starts without title or body; setTexts supplies both. The header box replaces the
// expander's usual text label, which is why the title's weight is set by hand.
HelpSectionCard::HelpSectionCard(std::string_view icon)
    : icon_(icon, 24, accountTabTheme().accent) {
  get_style_context()->add_class("app-help-card");
  set_hexpand(true);
  wrapLeft(title_);
  PangoAttrList* semibold = pango_attr_list_new();
  pango_attr_list_insert(semibold, pango_attr_weight_new(static_cast<PangoWeight>(600)));
  gtk_label_set_attributes(title_.gobj(), semibold);
  pango_attr_list_unref(semibold);
  header_.pack_start(icon_, false, false);
  header_.pack_start(title_, true, true);
  header_.pack_end(arrow_, false, false);
  set_label_widget(header_);
  // Lets the header take the full width of the card, so that the arrow packed at its end sits at
  // the far edge instead of right behind the title.
  set_label_fill(true);

  wrapLeft(body_);
  // Breaks between words where possible and inside a word only when it is wider than the line, so
  // one long word cannot force the card wider.
  body_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  body_.set_selectable(false);
  body_.set_margin_start(16);
  body_.set_margin_end(16);
  body_.set_margin_bottom(16);
  add(body_);
  // Listening to the property rather than to clicks catches a change from the keyboard or from
  // code as well. The direct call after it is needed because no change is signalled for the
  // initial closed state, and the arrow gets its colour only there.
  property_expanded().signal_changed().connect([this] { refreshArrow(); });
  refreshArrow();
  show_all();
}

void HelpSectionCard::setTexts(const std::string& title, const std::string& body) {
  title_.set_text(title);
  // The expander's label is a box of icons and text, so the accessible name is given explicitly
  // and has to be renewed with the title.
  setAccessibleName(*this, title);
  setBodyText(body_, body, true);
}

void HelpSectionCard::refreshArrow() {
  const bool open = get_expanded();
  arrow_.setIcon(open ? "expand_less" : "expand_more");
  arrow_.setIconColor(open ? accountTabTheme().accent
                           : UiTheme::instance().theme().colorScheme.onSurfaceVariant);
}

HelpView::HelpView(const CatalogHolder& catalog, std::shared_ptr<UrlOpenerFacade> opener,
                   HelpLinks links, std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      catalog_(catalog),
      opener_(std::move(opener)),
      links_(std::move(links)) {
  get_style_context()->add_class("app-content");
  const AppLocalizations& l10n = catalog.l10n();
  header_ = Gtk::manage(new SubpageHeader(l10n.help(), l10n.helpSubtitle(), kHeaderHeight,
                                          accountTabTheme(), l10n.windowBack(), std::move(onBack)));

  auto* sections = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, kSectionGap));
  // sections_ receives its cards in table order, one per entry. relabelAll depends on this when it
  // pairs sections_[i] with kSections[i], so anything else put into the column must stay out of
  // sections_.
  for (const SectionTexts& section : kSections) {
    auto* card = Gtk::manage(new HelpSectionCard(section.icon));
    sections_.push_back(card);
    sections->pack_start(*card, false, false);
  }

  auto* supportColumn = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  wrapLeft(supportBody_);
  supportColumn->pack_start(supportBody_, false, false);
  auto* buttons = Gtk::manage(new Gtk::FlowBox());
  buttons->set_selection_mode(Gtk::SELECTION_NONE);
  buttons->set_row_spacing(8);
  buttons->set_column_spacing(8);
  buttons->set_max_children_per_line(4);
  buttons->set_homogeneous(false);
  // Takes the address by pointer and reads it at the press. The pointers lead to fields of links_,
  // a const member of this view, so they stay valid as long as the buttons inside the view. The
  // blank label stands until relabelAll sets the text.
  auto addButton = [this, buttons](AppButtonVariant variant, const std::string* address) {
    auto* button = Gtk::manage(new AppButton(
        " ", [this, address] { open(*address); }, variant));
    // The flow box wraps the button in a FlowBoxChild of its own, so that parent can be looked up
    // only after this call.
    buttons->add(*button);
    // Tab goes from button to button, not through the flow box's own children.
    if (auto* child = dynamic_cast<Gtk::FlowBoxChild*>(button->get_parent())) {
      child->set_can_focus(false);
    }
    return button;
  };
  website_ = addButton(AppButtonVariant::outlined, &links_.website);
  contact_ = addButton(AppButtonVariant::outlined, &links_.contact);
  privacy_ = addButton(AppButtonVariant::text, &links_.privacy);
  terms_ = addButton(AppButtonVariant::text, &links_.terms);
  supportColumn->pack_start(*buttons, false, false);
  support_ = Gtk::manage(new ScreenPanel(*supportColumn, l10n.helpSectionSupport(),
                                         std::string("support_agent"), nullptr, 16));
  sections->pack_start(*support_, false, false);

  auto* column = Gtk::manage(new ScreenColumn(kMaxWidth));
  column->addChild(*sections);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  content->pack_start(*header_, false, false);
  content->pack_start(*column, false, false);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  // With no horizontal scrolling the content has to fit the width of the window, which makes the
  // labels wrap.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*content);
  // A section or button reached by Tab scrolls into view.
  auto reveal = [scroller, content](Gtk::Widget& widget) {
    // Returning false lets the focus event go on to the widget's other handlers. The position is
    // taken anew at each focus, since opening a card moves everything below it.
    widget.signal_focus_in_event().connect([scroller, content, &widget](GdkEventFocus*) {
      int x = 0, y = 0;
      if (widget.translate_coordinates(*content, 0, 0, x, y)) {
        // Scrolls only as far as needed. With a 600 pixel page at the top, a widget at y 700 that
        // is 60 high moves the page to 760 - 600 = 160; one already in view moves nothing. If an
        // open card is taller than the page, its top edge wins.
        scroller->get_vadjustment()->clamp_page(y, y + widget.get_allocated_height());
      }
      return false;
    });
  };
  for (HelpSectionCard* card : sections_) reveal(*card);
  for (AppButton* button : {website_, contact_, privacy_, terms_}) reveal(*button);
  pack_start(*scroller, true, true);

  relabel(*this, catalog, [this](const AppLocalizations& texts) { relabelAll(texts); });
  show_all();
}

void HelpView::relabelAll(const AppLocalizations& l10n) {
  header_->setTexts(l10n.help(), l10n.helpSubtitle(), l10n.windowBack());
  // Calls the stored member functions on the catalogue passed in. The cards themselves are kept,
  // so an open section stays open when the language changes.
  for (size_t i = 0; i < kSections.size(); ++i) {
    sections_[i]->setTexts((l10n.*kSections[i].title)(), (l10n.*kSections[i].body)());
  }
  support_->setTitle(l10n.helpSectionSupport());
  // The support text is shown literally, without looking for bold or italic marks.
  setBodyText(supportBody_, l10n.helpSectionSupportBody(), false);
  website_->setText(l10n.helpOpenWebsite());
  contact_->setText(l10n.helpContactSupport());
  privacy_->setText(l10n.helpPrivacyPolicy());
  terms_->setText(l10n.helpTerms());
}

void HelpView::open(const std::string& address) {
  // Shared by the three ways to fail: no opener, an exception, or a failure reported to the
  // callback. That report may come after the page was closed, so the watch is tested before
  // anything of the view is touched.
  auto failed = [watch = alive_.watch(), this] {
    if (!watch.alive()) return;
    if (AppOverlay* overlay = AppOverlay::of(*this)) {
      overlay->snackBars().show(SnackBar{.text = catalog_.l10n().helpLinkFailed()});
    }
  };
  if (!opener_) return failed();
  try {
    opener_->openUrl(address, [failed](std::optional<UrlOpenerFacade::Failure> failure) {
      if (!failure) return;
      // The detail goes to the debug log only; the user sees the general text from the catalogue.
      // An empty failure means that the address was opened.
      debugLog("the help link did not open: " + failure->message);
      failed();
    });
  } catch (const std::exception& error) {
    debugLog(std::string("the help link did not open: ") + error.what());
    failed();
  }
}

void openHelpView(Gtk::Widget& context, const CatalogHolder& catalog, WindowChrome& chrome,
                  std::shared_ptr<UrlOpenerFacade> opener, HelpLinks links) {
  // The builder keeps a reference to the catalogue, as does the view, so the catalogue must
  // outlive the page. Opener and links are moved into the builder and copied from there into the
  // view.
  pushSubpage(context, catalog, chrome,
              [&catalog, opener = std::move(opener), links = std::move(links)](
                  std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
                return std::make_unique<HelpView>(catalog, opener, links, std::move(close));
              });
}

}  // namespace quorvel::ui
