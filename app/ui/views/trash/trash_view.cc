/*
 * Shows the deleted items of four modules as a page with filter chips, a virtual list and an empty
 * state, and lets the user restore or erase them. TrashProvider owns the items, the filter and the
 * loading state; its notifications lead to refresh(), which sets what is visible and copies the
 * items into byKey_. Rows know only a key, so their clicks and repaints look the item up there.
 * The first load runs from an idle callback after construction, and until then a spinner shows. A
 * row paints its icon and texts itself from measured Pango layouts, so that scrolling through
 * reused rows stays cheap.
 */
#include "app/ui/views/trash/trash_view.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/common/locale/display_texts.h"
#include "app/common/retention.h"
#include "app/providers/trash/trash_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/module_name.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/module_shell_page.h"
#include "app/ui/shell/window_title_strip.h"

namespace quorvel::ui {
namespace {

// The constructor ties moduleChips_[i] to kTrashModules[i], while refreshChips() finds a chip by
// appModuleIndex(). The order here must agree with that index, or a chip would carry one module's
// name and filter by another.
constexpr std::array<AppModule, 4> kTrashModules{AppModule::tasks, AppModule::notes,
                                                 AppModule::documents, AppModule::events};

// The module in front keeps equal ids of two modules apart. Both the list and byKey_ use this key,
// so it must be formed here alone.
std::string keyOf(const TrashedItem& item) {
  return std::string(backendKey(item.module())) + ":" + item.id();
}

// The result refers to a string of the item or of the texts, so use or copy it while both are
// alive.
const std::string& shownTitle(const AppLocalizations& l10n, const TrashedItem& item) {
  return item.title().empty() ? l10n.trashUntitled() : item.title();
}

}  // namespace

std::string trashRowDetail(const AppLocalizations& l10n, const std::string& language,
                           const TrashedItem& item) {
  const std::int64_t days = wholeDaysLeft(item.remaining());
  // Three parts joined by dots: module, date of deletion and time left. From 1 whole day on the
  // count is shown; 0 or less gives the text for today.
  return moduleName(l10n, item.module()) + " · " + formatCompactDate(item.deletedAt(), language) +
         " · " + (days >= 1 ? l10n.trashDaysLeft(days) : l10n.trashPurgesToday());
}

namespace {

// The row's measures as its boxes of labels had them: the icon's size, the gap between the
// icon and the texts (and between the controls), the gap between title and detail, the
// detail's size and the divider's height.
constexpr double kIconPx = 24;
constexpr int kGap = 16;
constexpr int kLineGap = 2;
constexpr double kDetailPx = 12;
constexpr int kDividerHeight = 1;

// Rounds up, so a text is never given less room than it needs. With 1024 units to the pixel, 10240
// gives 10 and 10241 gives 11.
int ceilPixels(int pangoUnits) { return PANGO_PIXELS_CEIL(pangoUnits); }

// Where a label of `layout` allocated `box` draws it (xalign and yalign as given, mirrored
// right to left), as GtkLabel places its layout.
std::pair<double, double> labelOrigin(const Glib::RefPtr<Pango::Layout>& layout,
                                      const Gdk::Rectangle& box, double xalign, bool rtl) {
  // The logical x is subtracted because a right-aligned layout with a set width has its text
  // offset already. For a box at x 40, 200 wide, and a text 80 wide, right to left: the offset is
  // 120, so the origin is 40 + 120 - 120 = 40 and the text starts at 160.
  const Pango::Rectangle logical = layout->get_pixel_logical_extents();
  if (rtl) xalign = 1.0 - xalign;
  return {std::floor(box.get_x() + xalign * (box.get_width() - logical.get_width()) -
                     logical.get_x()),
          std::floor(box.get_y() + (box.get_height() - logical.get_height()) * 0.5)};
}

void showLayout(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Pango::Layout>& layout,
                std::pair<double, double> at) {
  cr->move_to(at.first, at.second);
  layout->show_in_cairo_context(cr);
}

}  // namespace

// Prepares three layouts that live as long as the widget; later calls change their text, width and
// alignment but never build them anew.
TrashRowFace::TrashRowFace() {
  set_has_window(false);
  iconLayout_ = create_pango_layout("");
  Pango::AttrList iconFont;
  auto family = Pango::Attribute::create_attr_family(kIconFontFamily);
  iconFont.insert(family);
  // Points at 96 dpi, as an icon label sizes its glyph.
  auto size = Pango::Attribute::create_attr_size(static_cast<int>(kIconPx * 0.75 * PANGO_SCALE));
  // 24 pixels times 0.75 make 18 points, stored as 18 * 1024 Pango units.
  iconFont.insert(size);
  iconLayout_->set_attributes(iconFont);
  titleLayout_ = create_pango_layout("");
  detailLayout_ = create_pango_layout("");
  Pango::AttrList detailFont;
  // An absolute size is in device units, 12 * 1024 here, and is not converted through the
  // resolution as points are.
  auto detailSize = Pango::Attribute::create_attr_size_absolute(
      static_cast<int>(std::lround(kDetailPx * PANGO_SCALE)));
  detailFont.insert(detailSize);
  auto weight = Pango::Attribute::create_attr_weight(Pango::Weight(400));
  detailFont.insert(weight);
  detailLayout_->set_attributes(detailFont);
  for (const auto& text : {titleLayout_, detailLayout_}) {
    // Together these keep each text on one line, cut with an ellipsis at the end; the fixed row
    // height relies on it.
    text->set_ellipsize(Pango::ELLIPSIZE_END);
    text->set_single_paragraph_mode(true);
  }
  // Called directly to align the new layouts. TEXT_DIR_NONE marks this call, so the base handler
  // is not run for a change that did not happen.
  on_direction_changed(Gtk::TEXT_DIR_NONE);
  // Fills sizes_ before GTK can ask for a size. The texts are still empty, but the icon font and
  // the ellipsis are already set.
  measure(true);
  setAccessible(*this, ATK_ROLE_LABEL, "");
}

// Touches only the parts that differ, since setting a layout's text makes Pango lay it out again.
// The accessible name follows the title and the description follows the detail.
void TrashRowFace::set(const char* icon, const std::string& title, const std::string& detail) {
  if (icon_ == icon && title_ == title && detail_ == detail) return;
  if (icon_ != icon) {
    icon_ = icon;
    iconLayout_->set_text(iconGlyph(icon_));
  }
  if (title_ != title) {
    title_ = title;
    titleLayout_->set_text(title_);
    setAccessibleName(*this, title_);
  }
  if (detail_ != detail) {
    detail_ = detail;
    detailLayout_->set_text(detail_);
    atk_object_set_description(gtk_widget_get_accessible(gobj()), detail_.c_str());
  }
  const Sizes before = sizes_;
  // The font is the same, so the width of the ellipsis need not be measured again.
  measure(false);
  // A new text of the same measures only paints again.
  if (sizes_ == before) {
    queue_draw();
  } else {
    queue_resize();
  }
}

// Works out the sizes that the size requests and on_draw() use. It reads the layouts, so their
// text and font must be set before the call.
void TrashRowFace::measure(bool fontChanged) {
  Sizes sizes;
  int width = 0;
  iconLayout_->get_pixel_size(width, sizes.iconHeight);
  // The width is rounded up from Pango units on its own; the width from get_pixel_size() is not
  // used.
  sizes.iconWidth = ceilPixels(iconLayout_->get_logical_extents().get_width());
  // As labels that ellipsize: the whole text is the natural size (laid out once more only when
  // the row cuts it), the ellipsis alone the smallest.
  for (const auto& [layout, height] :
       {std::pair{titleLayout_, &sizes.titleHeight}, std::pair{detailLayout_, &sizes.detailHeight}}) {
    // A cut layout reports its shortened width, so the limit is lifted for the measurement and put
    // back afterwards. A text that fits already reports its full width and is left alone.
    const bool cut = layout->is_ellipsized();
    if (cut) layout->set_width(-1);
    // The wider of the two lines counts: a title of 300 and a detail of 120 give 300.
    sizes.textNatural =
        std::max(sizes.textNatural, ceilPixels(layout->get_logical_extents().get_width()));
    layout->get_pixel_size(width, *height);
    if (cut) layout->set_width(fittedWidth_ * PANGO_SCALE);
    if (fontChanged) {
      // Measured on a copy, which has the same font but leaves the real text and its width
      // untouched.
      auto ellipsis = layout->copy();
      ellipsis->set_width(-1);
      ellipsis->set_text("\u2026");
      sizes.textMinimum =
          std::max(sizes.textMinimum, ceilPixels(ellipsis->get_logical_extents().get_width()));
    }
  }
  // sizes is a new value, so the minimum has to be carried over or it would be lost when only a
  // text changes.
  if (!fontChanged) sizes.textMinimum = sizes_.textMinimum;
  sizes_ = sizes;
}

void TrashRowFace::fitTexts() {
  // An allocation of 400 with an icon of 24 leaves 400 - 24 - 16 = 360 pixels for the texts. The
  // lower bound of 0 matters because Pango takes -1 as no limit at all. measure() restores this
  // same width.
  fittedWidth_ = std::max(0, get_allocated_width() - sizes_.iconWidth - kGap);
  titleLayout_->set_width(fittedWidth_ * PANGO_SCALE);
  detailLayout_->set_width(fittedWidth_ * PANGO_SCALE);
}

// The icon and the gap are never given up; between minimum and natural width only the texts
// shrink, down to an ellipsis.
void TrashRowFace::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = sizes_.iconWidth + kGap + sizes_.textMinimum;
  natural = sizes_.iconWidth + kGap + sizes_.textNatural;
}

void TrashRowFace::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // Minimum and natural are equal and do not depend on the width, because the texts never wrap.
  minimum = natural =
      std::max(sizes_.iconHeight, sizes_.titleHeight + kLineGap + sizes_.detailHeight);
}

// Width and height are independent here, so both requests for a given size return the plain
// answer.
void TrashRowFace::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void TrashRowFace::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void TrashRowFace::on_size_allocate(Gtk::Allocation& allocation) {
  // The base call stores the allocation that fitTexts() reads, so it has to come first.
  Gtk::Widget::on_size_allocate(allocation);
  fitTexts();
}

// Paints from sizes_ and the widths set by fitTexts() and lays nothing out anew. Coordinates start
// at the widget's own top left corner.
bool TrashRowFace::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  // What the stylesheet shows, as the labels and the divider were coloured.
  const auto& colors = UiTheme::instance().targetTheme().colorScheme;
  // Each part where its own box, centred in the row, put it.
  const int textWidth = std::max(0, width - sizes_.iconWidth - kGap);
  // In a height of 56 with lines of 20 and 15, the block is 37 high and starts at 9, so the detail
  // line starts at 9 + 20 + 2 = 31.
  const int textHeight = sizes_.titleHeight + kLineGap + sizes_.detailHeight;
  const int textTop = std::max(0, (height - textHeight) / 2);
  // Right to left the row is mirrored: at a width of 400 with an icon of 24, the texts take 0 to
  // 360 and the icon starts at 376.
  const int textX = rtl ? 0 : sizes_.iconWidth + kGap;
  const Gdk::Rectangle icon(rtl ? width - sizes_.iconWidth : 0,
                            std::max(0, (height - sizes_.iconHeight) / 2), sizes_.iconWidth,
                            sizes_.iconHeight);
  const Gdk::Rectangle title(textX, textTop, textWidth, sizes_.titleHeight);
  const Gdk::Rectangle detail(textX, textTop + sizes_.titleHeight + kLineGap, textWidth,
                              sizes_.detailHeight);
  setSourceArgb(cr, colors.onSurfaceVariant);
  showLayout(cr, iconLayout_, labelOrigin(iconLayout_, icon, 0.5, rtl));
  // The title follows the widget's own style and state, so it changes with them without being set
  // again.
  Gdk::Cairo::set_source_rgba(cr, get_style_context()->get_color(get_state_flags()));
  showLayout(cr, titleLayout_, labelOrigin(titleLayout_, title, 0, rtl));
  Gdk::Cairo::set_source_rgba(cr, mutedColor_);
  showLayout(cr, detailLayout_, labelOrigin(detailLayout_, detail, 0, rtl));
  return true;
}

void TrashRowFace::on_style_updated() {
  Gtk::Widget::on_style_updated();
  // The detail line is coloured as a muted label would be.
  auto style = get_style_context();
  // The class is added between save and restore, so it affects this one lookup and never stays on
  // the widget. The colour is kept for on_draw().
  style->context_save();
  style->add_class("app-muted");
  mutedColor_ = style->get_color(style->get_state());
  style->context_restore();
  // The font of the page (and its text scale) reaches the layouts through the widget's context.
  for (const auto& layout : {iconLayout_, titleLayout_, detailLayout_}) layout->context_changed();
  // The font may have changed, so the ellipsis is measured again as well, and the new sizes need a
  // new request.
  measure(true);
  queue_resize();
}

void TrashRowFace::on_direction_changed(Gtk::TextDirection previous) {
  if (previous != Gtk::TEXT_DIR_NONE) Gtk::Widget::on_direction_changed(previous);
  const Pango::Alignment side =
      get_direction() == Gtk::TEXT_DIR_RTL ? Pango::ALIGN_RIGHT : Pango::ALIGN_LEFT;
  // The alignment takes effect once a layout has a width; labelOrigin() makes up for the offset
  // that it causes.
  for (const auto& layout : {iconLayout_, titleLayout_, detailLayout_}) layout->set_alignment(side);
  queue_resize();
}

// Both callbacks are called without a check, so they must not be empty. They get the key that the
// row holds at the click, since a reused row changes its key.
TrashRow::TrashRow(std::function<void(const std::string& key)> onRestore,
                   std::function<void(const std::string& key)> onErase)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kGap) {
  // The controls centre above the divider, which is painted along the bottom.
  face_.set_margin_start(16);
  // The pixel left free below the face, and below both buttons, is where on_draw() paints the
  // divider.
  face_.set_margin_bottom(kDividerHeight);
  pack_start(face_, true, true);
  restore_.set_relief(Gtk::RELIEF_NONE);
  restore_.set_valign(Gtk::ALIGN_CENTER);
  restore_.set_margin_bottom(kDividerHeight);
  restore_.signal_clicked().connect([this, onRestore = std::move(onRestore)] { onRestore(key_); });
  pack_start(restore_, false, false);
  erase_.set_relief(Gtk::RELIEF_NONE);
  erase_.set_valign(Gtk::ALIGN_CENTER);
  erase_.set_margin_bottom(kDividerHeight);
  erase_.set_margin_end(8);
  erase_.add(eraseIcon_);
  erase_.signal_clicked().connect([this, onErase = std::move(onErase)] { onErase(key_); });
  pack_start(erase_, false, false);
  show_all();
}

bool TrashRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  setSourceArgb(cr, UiTheme::instance().targetTheme().colorScheme.outlineVariant);
  // The line takes the last pixel row: in a height of 64 it is drawn at y 63. It is painted before
  // the children, which stay clear of it through their margins.
  cr->rectangle(0, get_allocated_height() - kDividerHeight, get_allocated_width(), kDividerHeight);
  cr->fill();
  return Gtk::Box::on_draw(cr);
}

void TrashRow::set(const std::string& key, const TrashedItem& item, const AppLocalizations& l10n,
                   const std::string& language) {
  // Every row that comes into view is set again: only what changed is touched, so that an
  // unchanged row neither lays out nor paints again.
  key_ = key;
  face_.set(moduleIconName(item.module()), shownTitle(l10n, item),
            trashRowDetail(l10n, language, item));
  // Stands before the early return below because a new theme changes the colour but not the texts.
  eraseIcon_.setIconColor(UiTheme::instance().theme().colorScheme.error);
  // One string stands for both button texts, so a single comparison tells whether the language
  // changed. The line break keeps the two apart: "ab" and "c" do not equal "a" and "bc".
  std::string actions = l10n.trashRestore() + '\n' + l10n.trashDeleteForever();
  if (actions == actionsText_) return;
  actionsText_ = std::move(actions);
  restore_.set_label(l10n.trashRestore());
  setAccessible(restore_, ATK_ROLE_PUSH_BUTTON, l10n.trashRestore());
  setTooltipAndName(erase_, ATK_ROLE_PUSH_BUTTON, l10n.trashDeleteForever());
}

// The page keeps references to the provider, the catalog and the window chrome, so all three must
// outlive it. It closes itself through a weak handle, which does not keep the page open.
void TrashView::show(Gtk::Widget& context, TrashProvider& trash, const CatalogHolder& catalog,
                     WindowChrome& chrome) {
  pushPage<bool>(
      context,
      [&trash, &catalog, &chrome](PageHandle<bool>& page) -> Gtk::Widget* {
        return Gtk::manage(new TrashView(trash, catalog, chrome,
                                         [weak = page.weak()] { closeIfOpen(weak); }));
      },
      nullptr);
}

TrashView::TrashView(TrashProvider& trash, const CatalogHolder& catalog, WindowChrome& chrome,
                     std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      trash_(trash),
      catalog_(catalog),
      close_(std::move(close)) {
  set_name("trash-view");
  // A page pushed above another paints its own background.
  get_style_context()->add_class("app-root");

  // The blank label is a placeholder until relabelAll() sets the text.
  empty_ = Gtk::manage(new AppButton(" ", [this] { confirmEmpty(); }, AppButtonVariant::text));
  WindowAppBarOptions bar;
  bar.actions = {empty_};
  bar.onBack = [this] { close_(); };
  appBar_ = buildWindowAppBar(std::move(bar), catalog_, chrome);
  pack_start(*appBar_, false, false);

  progress_.set_halign(Gtk::ALIGN_CENTER);
  progress_.set_valign(Gtk::ALIGN_CENTER);
  progress_.set_size_request(32, 32);
  // The page's show_all must not reveal this; refresh() decides about it, as it does for the
  // chips, the divider, the list and the empty state.
  progress_.set_no_show_all(true);
  pack_start(progress_, true, true);

  chips_.set_margin_start(12);
  chips_.set_margin_end(12);
  chips_.set_margin_top(8);
  chips_.set_margin_bottom(8);
  chips_.pack_start(all_, false, false);
  all_.signal_toggled().connect([this] {
    // set_active() emits this signal too. Without the guard, refreshChips() would set a filter
    // while it merely shows the current one.
    if (settingChips_) return;
    if (!all_.get_active() && !trash_.filter()) {
      // Choosing the chosen chip again keeps it chosen.
      refreshChips();
      return;
    }
    trash_.setFilter(std::nullopt);
  });
  for (std::size_t i = 0; i < kTrashModules.size(); ++i) {
    Gtk::ToggleButton& chip = moduleChips_[i];
    const AppModule module = kTrashModules[i];
    chips_.pack_start(chip, false, false);
    chip.signal_toggled().connect([this, &chip, module] {
      if (settingChips_) return;
      // A click on the pressed chip releases it before this handler runs, so refreshChips()
      // presses it again. The filter is not cleared that way; the chip for all modules does that.
      if (!chip.get_active() && trash_.filter() == module) {
        refreshChips();
        return;
      }
      trash_.setFilter(module);
    });
  }
  for (Gtk::Widget* chip : chips_.get_children()) chip->get_style_context()->add_class("app-chip");
  filterScroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  filterScroller_.add(chips_);
  filterScroller_.set_no_show_all(true);
  // show_all on the page stops at the scroller, so its contents are shown here once and refresh()
  // toggles the scroller alone.
  chips_.show_all();
  filterScroller_.get_child()->show();
  pack_start(filterScroller_, false, false);
  divider_.set_no_show_all(true);
  pack_start(divider_, false, false);

  list_ = Gtk::manage(new VirtualKeyedList(
      TrashRow::kHeight,
      [this](const std::string&) -> Gtk::Widget* {
        return Gtk::manage(new TrashRow(
            [this](const std::string& key) {
              // The key is looked up at the click; if its item has gone since, nothing happens.
              if (const TrashedItem* item = itemOf(key)) restore(*item);
            },
            [this](const std::string& key) {
              if (const TrashedItem* item = itemOf(key)) confirmErase(*item);
            }));
      },
      [this](Gtk::Widget& widget, const std::string& key) {
        const TrashedItem* item = itemOf(key);
        // A key without an item leaves the row as it was.
        if (!item) return;
        static_cast<TrashRow&>(widget).set(key, *item, catalog_.l10n(), catalog_.language());
      }));
  list_->list().set_selection_mode(Gtk::SELECTION_NONE);
  // A scroll step gives the rows that leave to the items that come: building rows while
  // scrolling cost most of each step.
  list_->list().setRecycleRows(true);
  // Named by the title, not by the module's icon in front of it.
  list_->list().setRowName([this](const std::string& key) {
    const TrashedItem* item = itemOf(key);
    return item ? shownTitle(catalog_.l10n(), *item) : std::string();
  });
  list_->set_no_show_all(true);
  list_->get_child()->show_all();
  pack_start(*list_, true, true);

  emptyState_.set_halign(Gtk::ALIGN_CENTER);
  emptyState_.set_valign(Gtk::ALIGN_CENTER);
  emptyState_.set_margin_start(24);
  emptyState_.set_margin_end(24);
  emptyIcon_.get_style_context()->add_class("app-muted");
  wrapCentred(emptyText_);
  wrapCentred(retention_);
  setLabelFont(retention_, 12, 400);
  retention_.get_style_context()->add_class("app-muted");
  emptyState_.pack_start(emptyIcon_, false, false);
  emptyState_.pack_start(emptyText_, false, false);
  emptyState_.pack_start(retention_, false, false);
  emptyState_.show_all_children();
  emptyState_.set_no_show_all(true);
  pack_start(emptyState_, true, true);
  show_all();

  connections_.push_back(trash_.addListener([this] { refresh(); }));
  // refresh() runs after the new labels because the chips also carry module names, which
  // refreshChips() writes.
  relabel(*this, catalog_, [this](const AppLocalizations&) {
    relabelAll();
    refresh();
  });
  // Every opening starts on all modules with what the boxes hold now. Ahead of the redraws: an
  // ordinary idle would wait for the page's slide-in to end.
  Glib::signal_idle().connect_once(
      [this, watch = alive_.watch()] {
        // The page may have been closed before the idle callback runs.
        if (!watch) return;
        // Set before the load, or a notification from it would still be taken for the time before
        // loading and keep the spinner.
        loadAsked_ = true;
        // The filter's change shows with the load's result, not with the rows of before.
        holdRefresh_ = true;
        // refresh() ignores the notification this may cause. The hold ends before load(), whose
        // notifications have to get through.
        trash_.setFilter(std::nullopt);
        holdRefresh_ = false;
        trash_.load();
      },
      Glib::PRIORITY_HIGH_IDLE);
}

TrashView::~TrashView() {
  // Pending idle and dialog callbacks test this mark before they use the view, so it goes first;
  // the listeners are cut off next.
  alive_.invalidate();
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void TrashView::relabelAll() {
  const AppLocalizations& l10n = catalog_.l10n();
  appBar_->title().set_text(l10n.trashTitle());
  empty_->setText(l10n.trashEmpty());
  all_.set_label(l10n.trashAll());
  emptyText_.set_text(l10n.trashEmptyState());
  // The note takes its number of months from the shared retention constant, so the text cannot
  // drift from it.
  retention_.set_text(l10n.trashRetentionNote(kDeletedDataRetentionMonths));
  setAccessible(list_->list(), ATK_ROLE_LIST, l10n.trashTitle());
}

// The pointer leads into byKey_ and dies with the next refresh that rebuilds the map. Copy the
// item before calling anything that can change the trash.
const TrashedItem* TrashView::itemOf(const std::string& key) const {
  auto found = byKey_.find(key);
  return found == byKey_.end() ? nullptr : &found->second;
}

// Runs after each notification and each language change, and derives every visibility from the
// provider's state, so it can be called at any time and in any order.
void TrashView::refresh() {
  if (holdRefresh_) return;
  const std::vector<TrashedItem>& items = trash_.items();
  // A spinner is shown until the first load is asked for, and later only while loading with
  // nothing to show. A reload with items present keeps the list in view instead.
  const bool waiting = !loadAsked_ || (trash_.loading() && trash_.isEmpty());
  empty_->set_visible(!waiting && !items.empty());
  progress_.set_visible(waiting);
  if (waiting) {
    progress_.start();
  } else {
    progress_.stop();
  }
  refreshChips();
  // One module alone needs no filter. While a filter is set the chips stay even then, or there
  // would be no way to lift it.
  filterScroller_.set_visible(!waiting &&
                              (trash_.countsByModule().size() >= 2 || trash_.filter()));
  divider_.set_visible(!waiting);
  list_->set_visible(!waiting && !items.empty());
  emptyState_.set_visible(!waiting && items.empty());
  // The rows follow once the load is done.
  if (waiting || trash_.loading()) return;

  std::vector<std::string> keys;
  keys.reserve(items.size());
  // The map is filled before setKeys(), because setting a row looks its item up there.
  byKey_.clear();
  byKey_.reserve(items.size());
  for (const TrashedItem& item : items) {
    keys.push_back(keyOf(item));
    // Holds copies, so a row's lookup does not depend on the provider's list, which may change
    // during a load while the old rows are still shown.
    byKey_.emplace(keys.back(), item);
  }
  list_->setKeys(std::move(keys));
}

// Brings the chips in line with the provider: hides them all, then shows those of modules with a
// count. Counts of 3 tasks and 1 event give two chips, ending in "3" and "1", after the one for
// all.
void TrashView::refreshChips() {
  const AppLocalizations& l10n = catalog_.l10n();
  const std::optional<AppModule>& filter = trash_.filter();
  settingChips_ = true;
  all_.set_active(!filter);
  for (Gtk::ToggleButton& chip : moduleChips_) chip.set_visible(false);
  // Position 0 belongs to the chip for all modules. The others follow in the order of the counts,
  // whatever order they were packed in.
  int position = 1;
  for (const auto& [module, count] : trash_.countsByModule()) {
    Gtk::ToggleButton& chip = moduleChips_[static_cast<std::size_t>(appModuleIndex(module))];
    chip.set_label(moduleName(l10n, module) + " " + std::to_string(count));
    chip.set_active(filter == module);
    chip.set_visible(true);
    chips_.reorder_child(chip, position++);
  }
  settingChips_ = false;
}

// Returns the chips in the order shown, the one for all first. The cast relies on chips_ holding
// nothing but toggle buttons.
std::vector<Gtk::ToggleButton*> TrashView::shownChips() {
  std::vector<Gtk::ToggleButton*> shown;
  for (Gtk::Widget* child : chips_.get_children()) {
    if (child->get_visible()) shown.push_back(static_cast<Gtk::ToggleButton*>(child));
  }
  return shown;
}

// Gives nullptr if the list has no row widget for the item at present.
TrashRow* TrashView::rowOf(const TrashedItem& item) {
  return dynamic_cast<TrashRow*>(list_->widgetFor(keyOf(item)));
}

void TrashView::showSnack(const std::string& text) {
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay) return;
  // The new message replaces earlier ones, so quick restores in a row do not queue up their
  // messages.
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = text, .floating = true});
}

void TrashView::restore(const TrashedItem& item) {
  // The row's item goes with the reload the restore causes.
  const TrashedItem restoring = item;
  // The outcome is known on return, and the message uses the copy, whose title is still there
  // after the reload.
  const bool restored = trash_.restore(restoring);
  const AppLocalizations& l10n = catalog_.l10n();
  showSnack(restored ? l10n.trashRestored(shownTitle(l10n, restoring)) : l10n.trashFailed());
}

// The dialog answers later, when byKey_ may have been rebuilt, so the callback owns a copy of the
// item rather than the reference.
void TrashView::confirmErase(const TrashedItem& item) {
  const AppLocalizations& l10n = catalog_.l10n();
  showConfirmDialog(*this,
                    {.title = l10n.trashDeleteForeverTitle(),
                     .message = l10n.trashDeleteForeverBody(shownTitle(l10n, item)),
                     .cancelLabel = l10n.accountCancel(),
                     .confirmLabel = l10n.trashDeleteForever()},
                    [this, watch = alive_.watch(), erasing = item](std::optional<bool> yes) {
                      // Only a clear yes goes on. A dialog dismissed without an answer gives an
                      // empty value, which also differs from true.
                      if (!watch || yes != true) return;
                      // The view is checked again after the purge, since listeners run by it could
                      // have closed the page. A false result is reported as deferred.
                      if (!trash_.purge(erasing) && watch)
                        showSnack(catalog_.l10n().trashPurgeDeferred());
                    });
}

void TrashView::confirmEmpty() {
  const AppLocalizations& l10n = catalog_.l10n();
  const auto count = static_cast<std::int64_t>(trash_.items().size());
  // The button is hidden while there are no items, but a click without any must not ask about
  // deleting 0 of them.
  if (count == 0) return;
  showConfirmDialog(*this,
                    {.title = l10n.trashEmptyTitle(),
                     .message = l10n.trashEmptyBody(count),
                     .cancelLabel = l10n.accountCancel(),
                     .confirmLabel = l10n.trashDeleteForever()},
                    [this, watch = alive_.watch()](std::optional<bool> yes) {
                      if (!watch || yes != true) return;
                      // The result counts the items whose removal was put off. 0 shows no message,
                      // as the emptied page speaks for itself.
                      const int deferred = trash_.empty();
                      if (deferred > 0 && watch)
                        showSnack(catalog_.l10n().trashEmptyDeferred(deferred));
                    });
}

}  // namespace quorvel::ui
