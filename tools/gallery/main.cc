// Shows every shared UI primitive in the current theme. Usage:
//   gallery [--dark] [--mode NAME] [--style INDEX]
//           [--open dialog|panel|sheet|picker|snack|menu|page]
//           [--screenshot FILE.png]
// With --screenshot the window is saved once drawn (after the opened primitive settled) and the
// program exits; under Xvfb that checks each primitive by eye in both brightnesses.

#include <gtkmm.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/defines/app_theme.h"
#include "app/defines/layout_rules.h"
#include "app/defines/task_colors.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/keyed_list.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/reorderable_list.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/task_color_picker.h"
#include "app/ui/components/common/ui_theme.h"

namespace {

using namespace quorvel;
using namespace quorvel::ui;

// Builds one window of sample widgets and lets each be tried live, with most results reported as a
// snack bar message. The command line is read into an Options, main starts GTK and constructs
// Gallery, and one-shot timers then open a chosen primitive or save a picture. The theme controls
// write to the gallery's own copy of the options and call applyTheme, which rebuilds the theme
// from that copy. Actions are registered and the theme applied before the widgets are built,
// because building reads both. Callbacks capture the gallery by pointer, so it has to live until
// the main loop ends.
struct Options {
  // Combined with the mode in applyTheme to decide the brightness; the "Dark desktop" switch
  // changes it at run time.
  bool dark = false;
  AppThemeMode mode = AppThemeMode::system;
  ColorStyle style = ColorStyle::colored;
  // Empty means that nothing is opened at start.
  std::string open;
  // Empty means that no picture is taken and the window stays until the user closes it.
  std::string screenshot;
};

// Runs parallel to kModuleNames: the same index gives a module's colours and its name. The loops
// in build count to 5 by hand, so a new module needs an entry in both arrays and a higher bound
// there.
const TabTheme* kModuleSets[] = {&TabThemes::blue, &TabThemes::green, &TabThemes::orange,
                                 &TabThemes::cyan, &TabThemes::red};
const char* kModuleNames[] = {"Tasks", "Notes", "Documents", "Events", "Scratchpad"};

// The text is escaped because set_markup parses it, and a bare "&" or "<" would make the markup
// invalid. The label is managed, so the container the caller packs it into takes ownership.
Gtk::Label* heading(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
  label->set_xalign(0);
  label->set_margin_top(16);
  return label;
}

// Returns a managed box that the caller must pack into a container, which then owns it.
Gtk::Box* row(int spacing = 8) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, spacing));
  box->set_valign(Gtk::ALIGN_CENTER);
  return box;
}

// Holds the window by reference and the long-lived widgets as members, while widgets made with
// Gtk::manage belong to their containers. The signal handlers and action callbacks keep `this`, so
// the object must not be moved or destroyed while events are still being handled.
class Gallery {
 public:
  Gallery(Gtk::Window& window, Options options) : window_(window), options_(std::move(options)) {
    window_.set_title("Quorvel UI gallery");
    window_.set_default_size(1100, 860);
    window_.add(overlay_);
    overlay_.pushRoute(scroller_);
    scroller_.add(column_);
    column_.set_margin_start(24);
    column_.set_margin_end(24);
    // The padding is cast because GTK margins are whole pixels.
    column_.set_margin_bottom(static_cast<int>(moduleListBottomPadding(0)));
    column_.get_style_context()->add_class("app-content");
    // These three calls depend on their order. build asks actions_ for detailed names and reads
    // the current brightness from UiTheme for the colour swatches, so the actions and the theme
    // must be in place first. The first theme is applied without animation.
    addActions();
    applyTheme(false);
    build();
  }

  // Used by the start timer in main, once the window is shown. A name that matches no branch does
  // nothing. "page" also opens a dialog on the new page, unlike the "page" action, which passes
  // false.
  void openNamed(const std::string& what) {
    if (what == "dialog") openDialog(true);
    if (what == "panel") openPanel();
    if (what == "sheet") openSheet();
    if (what == "picker") openPicker();
    if (what == "snack") showSnack();
    if (what == "menu") AppMenu::popupAtPointer(column_, menuEntries());
    if (what == "page") openPage(true);
  }

 private:
  // Reads everything from options_, so callers change that first and then call this. The mode and
  // the dark flag together give a brightness, which selects the dark or the light builder; both
  // builders receive the same mode and the colour derived from the style.
  void applyTheme(bool animate) {
    UiTheme::instance().setColorStyle(options_.style);
    const ThemeColor color = themeColorForStyle(options_.style);
    const AppTheme theme = brightnessFor(options_.mode, options_.dark) == Brightness::dark
                               ? darkThemeFor(options_.mode, color)
                               : lightThemeFor(options_.mode, color);
    UiTheme::instance().setTheme(theme, animate, &window_);
  }

  // The commands the menu, the buttons and the shortcuts share.
  void addActions() {
    actions_.add(
        "rename", [this] { snack("Rename"); }, "<Control>r");
    // The callback receives the new state, so one action reports both "Pinned" and "Unpinned".
    actions_.addToggle("pin", true, [this](bool on) { snack(on ? "Pinned" : "Unpinned"); });
    actions_.add("locked", [this] { snack("Unavailable ran"); });
    // Starts disabled to show how an unavailable command looks in the menu and on its button. This
    // matches the unticked "Enable" check button in build, which switches the action on and off.
    actions_.setEnabled("locked", false);
    actions_.add("inbox", [this] { snack("Moved to Inbox"); });
    actions_.add("work", [this] { snack("Moved to Work"); });
    actions_.add(
        "delete", [this] { snack("Deleted"); }, "<Control>Delete");
    actions_.add(
        "page", [this] { openPage(false); }, "<Control>p");
    actions_.attach(overlay_);
  }

  // Runs once, from the constructor, and fills column_ from top to bottom. Local widgets are
  // managed by their parents, while keyed_, reorderable_ and virtual_ are members packed by
  // reference, because later calls still use them.
  void build() {
    // Theme controls.
    column_.pack_start(*heading("Theme"), false, false);
    auto* controls = row();
    auto* darkSwitch = Gtk::manage(new Gtk::Switch());
    // Set before the handler is connected, so the initial value does not trigger a second,
    // animated theme change.
    darkSwitch->set_active(options_.dark);
    darkSwitch->property_active().signal_changed().connect([this, darkSwitch] {
      options_.dark = darkSwitch->get_active();
      applyTheme(true);
    });
    controls->pack_start(*Gtk::manage(new Gtk::Label("Dark desktop")), false, false);
    controls->pack_start(*darkSwitch, false, false);
    auto* modes = Gtk::manage(new Gtk::ComboBoxText());
    for (const char* m : {"system", "light", "dark", "black", "cream", "midnight"})
      modes->append(m);
    // The enum value serves as the row index, so the names above must stay in the order of
    // AppThemeMode. The handler goes the other way by name, through the same function that reads
    // --mode.
    modes->set_active(static_cast<int>(options_.mode));
    modes->signal_changed().connect([this, modes] {
      options_.mode = appThemeModeFromName(modes->get_active_text().raw());
      applyTheme(true);
    });
    controls->pack_start(*modes, false, false);
    auto* styles = Gtk::manage(new Gtk::ComboBoxText());
    for (const char* s : {"colored", "blue", "green", "orange", "yellow", "red", "grey", "black",
                          "teal", "neutral"}) {
      styles->append(s);
    }
    // Here the row index and the ColorStyle value are exchanged in both directions, so the list
    // must follow the enum's order. Choosing "green", for instance, gives row 2 and so the style
    // with value 2. The ten rows match the range 0 to 9 that main allows for --style.
    styles->set_active(static_cast<int>(options_.style));
    styles->signal_changed().connect([this, styles] {
      options_.style = static_cast<ColorStyle>(styles->get_active_row_number());
      applyTheme(true);
    });
    controls->pack_start(*styles, false, false);
    column_.pack_start(*controls, false, false);

    // Buttons.
    column_.pack_start(*heading("Buttons"), false, false);
    auto* buttons = row();
    buttons->pack_start(*Gtk::manage(new AppButton("Filled", [] {})), false, false);
    buttons->pack_start(*Gtk::manage(new AppButton(
                            "Text", [] {}, AppButtonVariant::text)),
                        false, false);
    buttons->pack_start(*Gtk::manage(new AppButton(
                            "Outlined", [] {}, AppButtonVariant::outlined)),
                        false, false);
    // A null callback in place of an empty one is what sets this button apart from the "Filled"
    // sample.
    buttons->pack_start(*Gtk::manage(new AppButton("Disabled", nullptr)), false, false);
    auto* red = Gtk::manage(new Gtk::Button("Delete"));
    AppButton::redTextStyle(*red);
    buttons->pack_start(*red, false, false);
    for (int m = 0; m < 5; ++m) {
      auto* b = Gtk::manage(new Gtk::Button(kModuleNames[m]));
      AppButton::moduleTextStyle(*b, kModuleSets[m]);
      buttons->pack_start(*b, false, false);
    }
    column_.pack_start(*buttons, false, false);

    column_.pack_start(*heading("Add buttons and module panels"), false, false);
    auto* adds = row(16);
    for (int m = 0; m < 5; ++m) {
      auto* cell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
      // A local copy of the pointer, so that the draw handler below captures this module's set by
      // value and not the loop's state.
      const TabTheme* set = kModuleSets[m];
      // Two separate callbacks are passed, one for adding and one for quick capture. m is captured
      // by value, so each button names its own module.
      cell->pack_start(
          *Gtk::manage(new AddButton([this, m] { snack(std::string("Add in ") + kModuleNames[m]); },
                                     [this] { snack("Quick capture"); }, set)),
          false, false);
      auto* panel = Gtk::manage(new Gtk::DrawingArea());
      panel->set_size_request(120, 48);
      panel->signal_draw().connect([set](const Cairo::RefPtr<Cairo::Context>& cr) {
        // Looked up on every draw and not once at creation, so a redraw after a theme change picks
        // up the new colours.
        const TabTheme& shown = UiTheme::instance().effectiveTabTheme(set);
        // The gradient's length equals the 48 pixels of height requested above; the two must
        // change together for the panel to show the full blend.
        auto g = Cairo::LinearGradient::create(0, 0, 0, 48);
        for (int i = 0; i < 2; ++i) {
          const color::Argb c = shown.panelColors()[i];
          // i is both the colour's index and its offset, so colour 0 sits at the top and colour 1
          // at the bottom. Cairo expects channels from 0 to 1, hence the division: 255 becomes 1.0
          // and 51 becomes 0.2.
          g->add_color_stop_rgb(i, color::redOf(c) / 255.0, color::greenOf(c) / 255.0,
                                color::blueOf(c) / 255.0);
        }
        cr->set_source(g);
        cr->paint();
        // Returning true ends the draw signal here, so nothing else paints over the gradient.
        return true;
      });
      cell->pack_start(*panel, false, false);
      adds->pack_start(*cell, false, false);
    }
    column_.pack_start(*adds, false, false);

    // Standard widgets under the theme.
    column_.pack_start(*heading("Standard widgets"), false, false);
    auto* standard = row();
    auto* entry = Gtk::manage(new Gtk::Entry());
    entry->set_placeholder_text("Outlined field");
    standard->pack_start(*entry, false, false);
    auto* bad = Gtk::manage(new Gtk::Entry());
    bad->set_text("Error state");
    bad->get_style_context()->add_class("error");
    standard->pack_start(*bad, false, false);
    auto* check = Gtk::manage(new Gtk::CheckButton("Check"));
    check->set_active(true);
    standard->pack_start(*check, false, false);
    auto* toggle = Gtk::manage(new Gtk::Switch());
    toggle->set_active(true);
    standard->pack_start(*toggle, false, false);
    auto* progress = Gtk::manage(new Gtk::ProgressBar());
    progress->set_fraction(0.6);
    progress->set_valign(Gtk::ALIGN_CENTER);
    // A height of -1 leaves the bar at its natural height; only the width is fixed.
    progress->set_size_request(160, -1);
    standard->pack_start(*progress, false, false);
    column_.pack_start(*standard, false, false);

    // Icons.
    column_.pack_start(*heading("Icons"), false, false);
    auto* icons = Gtk::manage(new Gtk::FlowBox());
    // Without this, clicking an icon would select its cell and draw a highlight over the sample.
    icons->set_selection_mode(Gtk::SELECTION_NONE);
    // An upper limit, not a fixed count: the 36 icons take at least two lines, and more when the
    // window is narrow.
    icons->set_max_children_per_line(24);
    for (const char* name :
         {"add",          "close",     "check",       "block",   "palette",     "delete",
          "edit",         "more_vert", "drag_handle", "search",  "menu",        "arrow_back",
          "settings",     "star",      "label",       "folder",  "description", "event",
          "notes",        "sync",      "lock",        "person",  "today",       "undo",
          "push_pin",     "share",     "attach_file", "image",   "alarm",       "notifications",
          "auto_awesome", "mic",       "flag",        "archive", "unarchive",   "logout"}) {
      auto* icon = Gtk::manage(new AppIcon(name, 24));
      icon->set_tooltip_text(name);
      icons->add(*icon);
    }
    column_.pack_start(*icons, false, false);

    // Task colours.
    column_.pack_start(*heading("Task colours and accents"), false, false);
    auto* colours = Gtk::manage(new Gtk::FlowBox());
    colours->set_selection_mode(Gtk::SELECTION_NONE);
    colours->set_max_children_per_line(12);
    for (const TaskColorScheme& entry : allTaskColors()) {
      auto* cell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
      // The flag is true just for the scheme with id 3, so that the swatch's other state can be
      // compared with its usual one. The last argument is an empty callback, as these swatches are
      // only for looking at.
      cell->pack_start(
          *Gtk::manage(new TaskColorSwatch(entry.forBrightness(UiTheme::instance().brightness()),
                                           std::string(entry.key), entry.id == 3, false, {})),
          false, false);
      cell->pack_start(*Gtk::manage(new TaskColorIndicator(entry, 20)), false, false);
      colours->add(*cell);
    }
    column_.pack_start(*colours, false, false);

    // Dialogs, sheets, snack bars, menus, the card.
    column_.pack_start(*heading("Dialogs, sheets, snack bars, menus"), false, false);
    auto* openers = row();
    // Captures openers by reference, which holds because the helper is called only while build
    // runs. The button is returned so that a caller can go on configuring it, as the menu button
    // does.
    auto add = [&](const char* label, std::function<void()> action) {
      auto* b = Gtk::manage(new AppButton(label, std::move(action), AppButtonVariant::outlined));
      openers->pack_start(*b, false, false);
      return b;
    };
    add("Dialog", [this] { openDialog(true); });
    add("Fixed dialog", [this] { openDialog(false); });
    add("Panel", [this] { openPanel(); });
    add("Bottom sheet", [this] { openSheet(); });
    add("Colour picker", [this] { openPicker(); });
    add("Snack bar", [this] { showSnack(); });
    // Created without a callback because its callback needs the button's own pointer as the menu's
    // anchor; setOnPressed supplies it on the next line.
    auto* menuButton = add("Menu (or right-click)", nullptr);
    menuButton->setOnPressed(
        [this, menuButton] { AppMenu::popupAtWidget(*menuButton, menuEntries()); });
    // The final false connects this handler before the widget's default one, so a right-click is
    // taken here before the button itself reacts.
    menuButton->signal_button_press_event().connect(
        [this](GdkEventButton* e) {
          // Button 3 is the secondary button. Returning false for the others lets an ordinary
          // click reach the button's own handling.
          if (e->button != 3) return false;
          // GdkEvent is a union that contains GdkEventButton, which makes the cast valid. Passing
          // the event ties the popup to the click that caused it; openNamed has no such event and
          // leaves it out.
          AppMenu::popupAtPointer(column_, menuEntries(), reinterpret_cast<GdkEvent*>(e));
          return true;
        },
        false);
    add("Card", [this] { toggleCard(); });
    column_.pack_start(*openers, false, false);

    // Commands: the same actions behind the menu above, these buttons and the shortcuts.
    column_.pack_start(*heading("Commands (menu, buttons and Ctrl+R, Ctrl+P, Ctrl+Delete)"), false,
                       false);
    auto* commands = row();
    // These buttons are given an action's detailed name and no callback, so what they run is
    // defined once, in addActions.
    commands->pack_start(*AppButton::forAction("Rename", actions_.detailed("rename")), false,
                         false);
    commands->pack_start(*AppButton::forAction("Unavailable", actions_.detailed("locked")), false,
                         false);
    commands->pack_start(*AppButton::forAction(*Gtk::manage(new AppIcon("delete", 20)), "Delete",
                                               actions_.detailed("delete")),
                         false, false);
    commands->pack_start(
        *AppButton::forAction("Open a page", actions_.detailed("page"), AppButtonVariant::outlined),
        false, false);
    auto* unlock = Gtk::manage(new Gtk::CheckButton("Enable “Unavailable”"));
    unlock->signal_toggled().connect(
        [this, unlock] { actions_.setEnabled("locked", unlock->get_active()); });
    commands->pack_start(*unlock, false, false);
    column_.pack_start(*commands, false, false);

    // Lists.
    column_.pack_start(*heading("Keyed list (reload keeps focus) and reorderable list"), false,
                       false);
    auto* lists = row(24);
    lists->set_valign(Gtk::ALIGN_START);
    auto* keyedColumn = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    keyedColumn->pack_start(keyed_, false, false);
    keyedColumn->pack_start(
        *Gtk::manage(new AppButton(
            "Reload shuffled", [this] { reloadKeyed(); }, AppButtonVariant::text)),
        false, false);
    // Fills the list for the first time; the button above repeats the same call with the next
    // order.
    reloadKeyed();
    lists->pack_start(*keyedColumn, false, false);
    std::vector<std::string> keys = {"Write report", "Call Ana", "Buy milk", "Plan trip"};
    // The builder makes one row per key and also notes its handle in reorderableHandles_. The loop
    // after it attaches the handles, which relies on update having called the builder for each key
    // before it returns.
    reorderable_.update(keys, [this](const std::string& key) -> Gtk::Widget* {
      auto* r = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      r->set_size_request(260, 36);
      // The icon is wrapped in an event box so that there is a widget able to receive the pointer
      // events of a drag.
      auto* handleBox = Gtk::manage(new Gtk::EventBox());
      handleBox->add(*Gtk::manage(new AppIcon("drag_handle", 20)));
      r->pack_start(*handleBox, false, false);
      r->pack_start(*Gtk::manage(new Gtk::Label(key)), false, false);
      r->show_all();
      reorderableHandles_.emplace_back(key, handleBox);
      return r;
    });
    for (auto& [key, handle] : reorderableHandles_) reorderable_.setDragHandle(key, *handle);
    // This callback only reports the move, passing on the two positions exactly as the list gives
    // them.
    reorderable_.onReorder = [this](const std::string& key, int from, int to) {
      snack("Moved " + key + " from " + std::to_string(from) + " to " + std::to_string(to));
    };
    lists->pack_start(reorderable_, false, false);

    // Card drag and drop between two columns.
    for (int c = 0; c < 2; ++c) {
      auto* target = Gtk::manage(new Gtk::EventBox());
      auto* col = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
      // The minimum size keeps the "Done" column large enough to drop on, although it starts
      // without cards.
      col->set_size_request(180, 160);
      col->pack_start(*Gtk::manage(new Gtk::Label(c == 0 ? "To do" : "Done")), false, false);
      target->add(*col);
      if (c == 0) {
        for (const char* id : {"card-1", "card-2"}) {
          auto* card = Gtk::manage(new Gtk::EventBox());
          auto* label = Gtk::manage(new Gtk::Label(std::string("Card ") + id));
          label->set_margin_top(8);
          label->set_margin_bottom(8);
          card->add(*label);
          card->get_style_context()->add_class("app-card");
          // The id is what travels with the drag; the drop handler below receives it as its string
          // argument.
          makeCardDragSource(*card, id);
          col->pack_start(*card, false, false);
        }
      }
      // Reports the drop and returns true, but moves no card widget itself. c counts from 0, so a
      // drop on "Done" reads "column 2".
      makeCardDropTarget(*target, [this, c](const std::string& id) {
        snack("Dropped " + id + " on column " + std::to_string(c + 1));
        return true;
      });
      lists->pack_start(*target, false, false);
    }
    column_.pack_start(*lists, false, false);

    column_.pack_start(*heading("Virtual list: 10,000 rows, widgets only for those in view"), false,
                       false);
    virtual_.set_size_request(360, 240);
    virtual_.set_halign(Gtk::ALIGN_START);
    std::vector<std::string> many;
    // Counting from 1 to 10000 inclusive gives each row a distinct key, which is also its visible
    // text.
    for (int i = 1; i <= 10000; ++i) many.push_back("Row " + std::to_string(i));
    virtual_.setKeys(std::move(many));
    column_.pack_start(virtual_, false, false);
  }

  // A page route with a result; its dialogs go with it when it is left (Escape, Alt+Left, the
  // back button).
  void openPage(bool withDialog) {
    pushPage<std::string>(
        column_,
        [this, withDialog](PageHandle<std::string>& handle) -> Gtk::Widget* {
          auto* page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
          page->get_style_context()->add_class("app-content");
          page->set_border_width(24);
          auto* bar = row();
          // The handle is held weakly, so a press that arrives after the page has closed finds
          // nothing to close.
          bar->pack_start(
              *Gtk::manage(new AppButton(
                  *Gtk::manage(new AppIcon("arrow_back", 20)),
                  [weak = handle.weak()] { closeIfOpen(weak); }, AppButtonVariant::text)),
              false, false);
          bar->pack_start(*heading("A page route"), false, false);
          page->pack_start(*bar, false, false);
          auto* field = Gtk::manage(new Gtk::Entry());
          field->set_placeholder_text("Type, then go back with Escape");
          page->pack_start(*field, false, false);
          auto* dialogButton = Gtk::manage(
              new AppButton("Open a dialog on this page", nullptr, AppButtonVariant::outlined));
          dialogButton->setOnPressed([this, dialogButton] { openPageDialog(*dialogButton); });
          dialogButton->set_halign(Gtk::ALIGN_START);
          page->pack_start(*dialogButton, false, false);
          // The field belongs to the same page as this button, so its pointer is valid whenever
          // the button can be pressed. The lock fails once the page is gone, and the click then
          // does nothing.
          auto* done = Gtk::manage(new AppButton("Done", [weak = handle.weak(), field] {
            if (auto h = weak.lock()) h->close(field->get_text());
          }));
          done->set_halign(Gtk::ALIGN_START);
          page->pack_start(*done, false, false);
          page->show_all();
          if (withDialog) {
            // Once the page has faded in, so that the dialog's backdrop shows it.
            Glib::signal_timeout().connect_once(
                [this, dialogButton] { openPageDialog(*dialogButton); }, 300);
          }
          return page;
        },
        [this](std::optional<std::string> text) {
          // Tests whether a value is present, not whether it is empty. Pressing "Done" with
          // nothing typed still reports "Page done" with empty quotes.
          snack(text ? "Page done: “" + *text + "”" : "Went back from the page");
        });
  }

  // Takes a widget on the page as its anchor and not the window, which is how the dialog is bound
  // to that page.
  void openPageDialog(Gtk::Widget& onPage) {
    showAppDialog<bool>(
        onPage,
        [](DialogHandle<bool>& handle) -> Gtk::Widget* {
          AppDialogParams params;
          params.title = "Bound to the page";
          auto* text = Gtk::manage(new Gtk::Label("Leaving the page closes this dialog too."));
          text->set_line_wrap(true);
          params.content = text;
          auto* leave = Gtk::manage(new AppButton(
              "Leave the page", [&handle] { handle.close(true); }, AppButtonVariant::text));
          params.actions = {leave};
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        [this](std::optional<bool> leave) {
          // Comparing the optional with true is false both for no value and for a stored false, so
          // dismissing the dialog leaves the page open.
          if (leave == true) overlay_.popRoute();
        });
  }

  // The key set stays the same and only its order changes, so the list can match old rows to new
  // ones. round persists between calls: call one gives alpha, beta, gamma, delta; call two starts
  // with beta; call five is back at alpha.
  void reloadKeyed() {
    static int round = 0;
    std::vector<std::string> keys = {"alpha", "beta", "gamma", "delta"};
    std::rotate(keys.begin(), keys.begin() + (round++ % 4), keys.end());
    keyed_.update(keys, [](const std::string& key) -> Gtk::Widget* {
      auto* e = Gtk::manage(new Gtk::Entry());
      e->set_text(key);
      return e;
    });
  }

  void snack(const std::string& text) { overlay_.snackBars().show({.text = text}); }

  // Clears the bars first, so that pressing the button repeatedly does not pile up copies of this
  // message. "Undo" answers with a further snack bar.
  void showSnack() {
    overlay_.snackBars().clear();
    overlay_.snackBars().show({.text = "“Groceries” archived",
                               .actionLabel = "Undo",
                               .action = [this] { snack("Restored"); }});
  }

  // Three outcomes are told apart by the optional result: no value is "Dismissed", true is
  // "Deleted" and false is "Cancelled". dismissible is passed on to the dialog, which lets the two
  // opener buttons compare both kinds.
  void openDialog(bool dismissible) {
    showAppDialog<bool>(
        window_,
        [](DialogHandle<bool>& handle) -> Gtk::Widget* {
          AppDialogParams params;
          params.title = "Delete list?";
          auto* text = Gtk::manage(new Gtk::Label("The list and its tasks go to the bin."));
          text->set_line_wrap(true);
          text->set_xalign(0);
          params.content = text;
          // The same set styles the "Cancel" button below, so the dialog and its neutral action
          // match.
          params.tabTheme = &TabThemes::green;
          auto* cancel = Gtk::manage(new Gtk::Button("Cancel"));
          AppButton::moduleTextStyle(*cancel, &TabThemes::green);
          cancel->signal_clicked().connect([&handle] { handle.close(false); });
          auto* remove = Gtk::manage(new Gtk::Button("Delete"));
          AppButton::redTextStyle(*remove);
          remove->signal_clicked().connect([&handle] { handle.close(true); });
          params.actions = {cancel, remove};
          return Gtk::manage(new AppDialog(std::move(params)));
        },
        [this](std::optional<bool> v) { snack(!v ? "Dismissed" : (*v ? "Deleted" : "Cancelled")); },
        dismissible);
  }

  void openPanel() {
    showPanelDialog<int>(
        window_,
        [](DialogHandle<int>& handle) -> Gtk::Widget* {
          auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
          box->set_size_request(520, 320);
          // The header's close callback calls close without a value, so the result is empty; the
          // panel has nothing to return and its result callback ignores it.
          box->pack_start(
              *Gtk::manage(new PanelDialogHeader("Today", "Close", [&handle] { handle.close(); })),
              false, false);
          auto* body = Gtk::manage(new Gtk::Label("Panel content"));
          // Expanding and filling gives the label all the height that the header leaves free.
          box->pack_start(*body, true, true);
          return box;
        },
        [](std::optional<int>) {});
  }

  void openSheet() {
    showAppBottomSheet<std::string>(
        window_,
        [](DialogHandle<std::string>& handle) -> Gtk::Widget* {
          auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
          box->set_margin_start(16);
          box->set_margin_end(16);
          box->set_margin_bottom(16);
          for (const char* option : {"Take photo", "Choose picture", "Remove picture"}) {
            // option points to a string literal, which lives for the whole program, so capturing
            // the pointer by value is enough. It becomes a std::string when the sheet closes and
            // is then shown as the snack text.
            auto* b = Gtk::manage(new AppButton(
                option, [&handle, option] { handle.close(option); }, AppButtonVariant::text));
            box->pack_start(*b, false, false);
          }
          return box;
        },
        [this](std::optional<std::string> v) { snack(v ? *v : "Sheet dismissed"); }, true);
  }

  void openPicker() {
    showTaskColorPickerDialog(window_, pickedColor_, &TabThemes::orange,
                              {"Background color", "No color", "Cancel", {}},
                              [this](std::optional<int> v) {
                                // No value means cancelled and leaves pickedColor_ as it was. A
                                // value of 0 stands for "No color" and is stored as an empty
                                // optional, while 5 is stored as 5. The stored choice is passed in
                                // again the next time the picker opens.
                                if (v)
                                  pickedColor_ = *v == 0 ? std::nullopt : std::optional<int>(*v);
                                snack(v ? "Colour " + std::to_string(*v) : "Picker cancelled");
                              });
  }

  // Builds a fresh list for each popup. Entries refer to actions by detailed name, so the menu
  // runs the same callbacks as the buttons and shortcuts. "Move to" has no action of its own and
  // only groups its children.
  std::vector<MenuEntry> menuEntries() const {
    auto a = [this](const char* name) { return actions_.detailed(name); };
    return {
        {.action = a("rename"), .label = "Rename", .icon = "edit"},
        {.action = a("pin"), .label = "Pinned"},
        {.action = a("locked"), .label = "Unavailable"},
        MenuEntry::separator(),
        {.label = "Move to",
         .icon = "folder",
         .children = {{.action = a("inbox"), .label = "Inbox"},
                      {.action = a("work"), .label = "Work"}}},
        {.action = a("delete"), .label = "Delete", .icon = "delete", .destructive = true},
    };
  }

  // The overlay's own card pointer is the state: if one is set it is removed, otherwise a new card
  // is built.
  void toggleCard() {
    if (overlay_.card()) {
      overlay_.setCard(nullptr);
      return;
    }
    auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    card->get_style_context()->add_class("app-card");
    // End and start alignment keep the card at its own size in a top corner, where the default
    // would stretch it over the overlay.
    card->set_halign(Gtk::ALIGN_END);
    card->set_valign(Gtk::ALIGN_START);
    card->set_margin_top(16);
    card->set_margin_end(16);
    card->set_size_request(280, 120);
    card->pack_start(*Gtk::manage(new Gtk::Label("A card above everything")), true, true);
    // The window's show_all has already run by now, and GTK 3 widgets start hidden, so a card
    // added later must be shown explicitly.
    card->show_all();
    overlay_.setCard(card);
  }

  // Owned by main, where it is declared before the gallery and therefore destroyed after it.
  Gtk::Window& window_;
  // A copy: the theme controls change this one and leave the options in main untouched.
  Options options_;
  AppOverlay overlay_;
  AppActions actions_{"gallery"};
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 6};
  KeyedList keyed_{4};
  ReorderableList reorderable_;
  // Filled by the row builder and read right after it in build. The pointers do not own the
  // handles; their rows do.
  std::vector<std::pair<std::string, Gtk::Widget*>> reorderableHandles_;
  // Empty means no colour is chosen.
  std::optional<int> pickedColor_;
  // The second argument builds the widget for one row from its key alone, so a row can be made
  // again at any time without other state.
  VirtualKeyedList virtual_{32, [](const std::string& key) -> Gtk::Widget* {
                              auto* label = Gtk::manage(new Gtk::Label(key));
                              label->set_xalign(0);
                              label->set_margin_start(12);
                              return label;
                            }};
};

}  // namespace

// Returns 2 for an unknown argument, 1 when no display can be opened and 0 after a normal end.
// Arguments are checked before GTK starts, so a mistyped option is reported even without a
// display.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances i, so the loop does not read the value as an option of its own. If the option is
    // the last argument, i stays and the value is an empty string: a trailing --open then opens
    // nothing.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--dark") {
      options.dark = true;
    } else if (arg == "--mode") {
      options.mode = appThemeModeFromName(next());
    } else if (arg == "--style") {
      // Clamped so that the cast stays within the ten listed styles: 12 becomes 9 and -3 becomes
      // 0. atoi gives 0 for text that is not a number, and so for a missing value too.
      options.style = static_cast<ColorStyle>(std::clamp(std::atoi(next().c_str()), 0, 9));
    } else if (arg == "--open") {
      options.open = next();
    } else if (arg == "--screenshot") {
      options.screenshot = next();
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  // A count of 1 shows GTK only the program name, as the options were already handled above.
  int gtkArgc = 1;
  // Unlike gtk_init, this returns false when there is no display instead of ending the program,
  // which allows the message and the exit code here.
  if (!gtk_init_check(&gtkArgc, &argv)) {
    std::fprintf(stderr, "gallery needs a display\n");
    return 1;
  }
  // GTK was started through its C function, so gtkmm's own type and wrapper tables must be set up
  // by hand. This has to happen before the first gtkmm widget, the window below, is created.
  Gtk::Main::init_gtkmm_internals();
  Gtk::Window window;
  Gallery gallery(window, options);
  window.signal_delete_event().connect([](GdkEventAny*) {
    gtk_main_quit();
    // Returning false lets GTK go on with its default handling and close the window.
    return false;
  });
  window.show_all();
  if (!options.open.empty()) {
    // Capturing by reference holds because gtk_main runs inside this function, so the locals
    // outlive the timer. The delay gives the window time to appear before anything is opened on
    // it.
    Glib::signal_timeout().connect_once([&] { gallery.openNamed(options.open); }, 300);
  }
  if (!options.screenshot.empty()) {
    // Both timers start together, so an opened primitive has about 900 ms to settle. For "page"
    // the dialog follows 300 ms after the page, at about 600 ms, which leaves it the remaining
    // 600.
    Glib::signal_timeout().connect_once(
        [&] {
          // From the root window, so that popup menus (their own X windows) are included.
          int x = 0, y = 0;
          // Gives the window's position in root coordinates, which the capture below needs as its
          // top left corner.
          window.get_window()->get_origin(x, y);
          auto root = Gdk::Screen::get_default()->get_root_window();
          auto shot = Gdk::Pixbuf::create(root, x, y, window.get_width(), window.get_height());
          shot->save(options.screenshot, "png");
          // Ends the loop once the picture is written, which is what makes a --screenshot run
          // finish by itself.
          gtk_main_quit();
        },
        1200);
  }
  // Blocks until gtk_main_quit is called, either by closing the window or after the screenshot.
  gtk_main();
  return 0;
}
