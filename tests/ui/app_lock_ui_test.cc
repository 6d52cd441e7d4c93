/*
 * Puts the lock gate around the window's overlay and drives it with queued GDK events, a fake
 * secret store and a clock that the tests move with time.advance(). Digits pass from the display's
 * queue through the gate to the pad; the sixth starts the PIN check, and a right PIN makes the
 * gate drop the lock screen and give the content back its focus. Tests change the stored values
 * first, call load(), and from there use enter(), clickNamed() or the lifecycle. The last two
 * tests need no gate: one checks the countdown text, the other a pad on its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/idle_holds.h"
#include "app/common/security/pin_hash.h"
#include "app/providers/app_lock_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/ui/components/app_lock/app_lock_gate.h"
#include "app/ui/components/app_lock/app_lock_screen.h"
#include "app/ui/components/app_lock/pin_pad.h"
#include "app/ui/components/common/accessibility.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/ui/overlay_window.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ui::AppLockGate;
using ui::AppLockScreen;
using ui::PinPad;

// Six digits, as many as the pad takes: the check starts by itself at the sixth, so a shorter PIN
// would not be sent.
constexpr const char* kPin = "246810";

// The window's overlay (a page with a button and a text field) inside the gate, over a lock whose
// PIN was stored with few rounds, so that checks are quick.
class AppLockGateTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    // The preferences are swapped before the provider is built, and the former store is kept for
    // TearDown().
    previousPreferences_ = setPreferenceStore(preferences);
    registry.add<SecureStorageFacade>(service);
    const std::string salt = PinHash::newSalt();
    // These three belong together: the hash comes from this salt and 1000 rounds, and the stored
    // round count has to say the same for kPin to match.
    service->values = {{"app_lock_pin_salt", salt},
                       {"app_lock_pin_hash", PinHash::deriveSync(kPin, salt, 1000)},
                       {"app_lock_pin_iterations", "1000"}};
    preferences->setBool("app_lock_enabled", true);
    store = std::make_unique<PlatformSecureStore>(&registry, false);
    AppLockProvider::Options options;
    options.secureStore = store.get();
    options.idleHolds = &holds;
    options.lifecycle = &lifecycle;
    // Reads the member at each call, so a test can change the number after the set-up.
    options.pendingUploads = [this] { return pendingUploads; };
    lock = std::make_unique<AppLockProvider>(std::move(options));

    page_.pack_start(field, false, false);
    field.show();
    // A window holds one child, so the overlay is taken out before the gate, which wraps it, goes
    // in.
    window_.remove();
    ui::AppLockExits exits;
    exits.signOut = [this]() -> Task<void> {
      exitSteps.push_back("sign out");
      co_return;
    };
    exits.showSignIn = [this] { exitSteps.push_back("sign-in view"); };
    // The wipe also resets the lock, which is why the lock is off at the end of the sign-out test.
    exits.clearLocalData = [this]() -> Task<void> {
      exitSteps.push_back("wipe");
      co_await lock->reset();
    };
    gate = std::make_unique<AppLockGate>(overlay_, *lock, catalog, std::move(exits));
    window_.add(*gate);
    gate->show();
    focusWindow();
    // The field has the focus before the lock comes; the tests later expect it back there.
    field.grab_focus();
    pumpEvents();
  }
  // Taken apart from the outside in: the gate leaves the window and goes before the lock it was
  // built on, and the former preference store returns once both are gone. The check on gate covers
  // a set-up that stopped early.
  void TearDown() override {
    if (gate) window_.remove();
    gate.reset();
    lock.reset();
    pumpEvents();
    setPreferenceStore(previousPreferences_);
    OverlayWindowTest::TearDown();
  }

  // Loads the lock; a lock screen is laid out before the test goes on.
  void load() {
    awaitTask(lock->load());
    pumpEvents();
    if (!gate->lockScreen()) return;
    // A key's width is above 1 once it has been allocated; before that a click has no real place
    // to land. A failed ASSERT in this helper ends the helper, not the test that called it.
    ASSERT_TRUE(waitUntil([this] { return screen().pad().key('1').get_allocated_width() > 1; }));
  }
  // Call it only while the lock screen is up; once the PIN is accepted there is none to return.
  AppLockScreen& screen() {
    EXPECT_NE(gate->lockScreen(), nullptr);
    return *gate->lockScreen();
  }
  // Typed as the X server's keys come: through the display's queue and the application's event
  // handler, where the gate sees them.
  void type(const std::string& digits) {
    for (char digit : digits) {
      for (GdkEventType kind : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = inputEvent(kind, window_);
        // The digit keyvals are consecutive, so '7' gives GDK_KEY_0 + 7, which is GDK_KEY_7. The
        // string may hold digits only.
        event->key.keyval = GDK_KEY_0 + (digit - '0');
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // Looks up a physical key for the keyval and takes the first; if the layout has none, the
        // hardware code stays 0.
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                              event->key.keyval, &keys, &count) &&
            count > 0) {
          event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        }
        // The array belongs to the caller; g_free() takes null too, for the lookup that found
        // nothing.
        g_free(keys);
        deliver(event);
      }
    }
  }
  // An input event on `widget`'s window, from the keyboard for keys and the pointer otherwise.
  static GdkEvent* inputEvent(GdkEventType type, Gtk::Widget& widget) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free() drops a reference on the window, so the event needs one of its own. The
    // widget must be realized, or it has no window to give.
    event->any.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    const bool key = type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
    gdk_event_set_device(event, key ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
    return event;
  }
  // Puts the event in the display's queue and lets it be handled.
  void deliver(GdkEvent* event) {
    // The queue keeps its own copy, so the event passed in is freed here and the caller must not
    // use it again.
    gdk_display_put_event(gdk_display_get_default(), event);
    gdk_event_free(event);
    pumpEvents();
  }
  // Types a PIN and waits for its check to end.
  void enter(const std::string& pin) {
    type(pin);
    // The order of the two conditions matters: a right PIN removes the lock screen, and screen()
    // may not be called after that. A wrong PIN ends the wait through busy().
    ASSERT_TRUE(waitUntil([this] { return !gate->lockScreen() || !screen().busy(); }));
    pumpEvents();
  }
  // Clicks the shown button of that name once it is laid out.
  void clickNamed(const std::string& name) {
    Gtk::Button* button = nullptr;
    // The button is looked up anew on each turn, as the view that holds it may only just be
    // opening.
    ASSERT_TRUE(waitUntil([&] {
      button = findButtonNamed(screen(), name);
      return button && button->get_mapped() && button->get_allocated_width() > 1;
    })) << name;
    click(*button);
    pumpEvents();
  }
  std::string dotsName() { return ui::accessibleName(screen().pad().dots()); }

  // Declared ahead of the lock and the gate, so that the fake clock is there before them and goes
  // after them.
  ScopedFakeTime time;
  std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeSecureStorage> service = std::make_shared<FakeSecureStorage>();
  PluginRegistry registry;
  IdleHolds holds;
  AppLifecycle lifecycle;
  CatalogHolder catalog{"en"};
  int pendingUploads = 0;
  // Each of these three is built on the one before it; members are destroyed in reverse, so gate,
  // lock and store go in that order.
  std::unique_ptr<PlatformSecureStore> store;
  std::unique_ptr<AppLockProvider> lock;
  std::unique_ptr<AppLockGate> gate;
  Gtk::Entry field;
  std::vector<std::string> exitSteps;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
};

TEST_F(AppLockGateTest, LockedContentIsOutOfReachAndTheRightPinGivesItBack) {
  ASSERT_TRUE(field.has_focus());
  load();
  ASSERT_NE(gate->lockScreen(), nullptr);
  // Nothing of the content can be seen, reached or focused.
  EXPECT_FALSE(overlay_.get_mapped());
  EXPECT_FALSE(overlay_.is_sensitive());
  EXPECT_FALSE(pageButton_.get_mapped());
  EXPECT_TRUE(screen().pad().dots().has_focus());

  // Typed digits fill the pad; its dots read the count.
  EXPECT_EQ(dotsName(), "0 / 6");
  type("246");
  EXPECT_EQ(dotsName(), "3 / 6");
  pressKey(GDK_KEY_BackSpace);
  EXPECT_EQ(dotsName(), "2 / 6");
  pressKey(GDK_KEY_BackSpace);
  pressKey(GDK_KEY_BackSpace);
  pressKey(GDK_KEY_BackSpace);  // on an empty pad: nothing
  EXPECT_EQ(dotsName(), "0 / 6");
  // The field had the focus before the lock, yet none of the digits reached it.
  EXPECT_TRUE(field.get_text().empty());

  // No key confirms the entry: the sixth digit starts the check, and a wrong PIN leaves an empty
  // pad ready for the next try.
  enter("111111");
  ASSERT_NE(gate->lockScreen(), nullptr);
  EXPECT_EQ(screen().message(), "Wrong PIN");
  EXPECT_EQ(dotsName(), "0 / 6");
  EXPECT_TRUE(screen().pad().enabled());

  enter(kPin);
  EXPECT_EQ(gate->lockScreen(), nullptr);
  EXPECT_TRUE(overlay_.get_mapped());
  EXPECT_TRUE(overlay_.is_sensitive());
  // The focus is back in the field that had it, and typing reaches it.
  ASSERT_TRUE(waitUntil([this] { return field.has_focus(); }));
  type("7");
  EXPECT_EQ(field.get_text(), "7");
}

TEST_F(AppLockGateTest, TabStaysOnTheLockScreenAndEveryControlIsNamed) {
  load();
  std::vector<Gtk::Widget*> stops = expectTabCyclesIn(screen());
  EXPECT_GE(stops.size(), 13u);  // the dots, ten digits, backspace, "Forgot PIN?"
  for (Gtk::Widget* stop : stops) {
    EXPECT_FALSE(ui::accessibleName(*stop).empty()) << G_OBJECT_TYPE_NAME(stop->gobj());
  }
  EXPECT_NE(findButtonNamed(screen(), "Delete"), nullptr);
  EXPECT_NE(findButtonNamed(screen(), "5"), nullptr);
  // The keys work with the pointer too.
  clickNamed("5");
  EXPECT_EQ(dotsName(), "1 / 6");
}

TEST_F(AppLockGateTest, AFifthWrongPinCountsDownAndGivesThePadBack) {
  load();
  // Four wrong PINs only give the message; the fifth starts a lock-out of 30 seconds.
  for (int i = 0; i < 4; ++i) enter("000000");
  EXPECT_EQ(screen().message(), "Wrong PIN");
  enter("000000");
  EXPECT_FALSE(screen().pad().enabled());
  EXPECT_EQ(screen().message(), "Too many wrong PINs. Try again in 0:30.");
  // Digits on a disabled pad are swallowed.
  type("12");
  EXPECT_EQ(dotsName(), "0 / 6");
  time.advance(1s);
  EXPECT_EQ(screen().message(), "Too many wrong PINs. Try again in 0:29.");
  // 1 s and 29 s make up the 30, so the message goes and the pad works again.
  time.advance(29s);
  EXPECT_EQ(screen().message(), std::nullopt);
  EXPECT_TRUE(screen().pad().enabled());
  // Neither the countdown nor anything else leaves a timer behind.
  EXPECT_EQ(time.timers().pendingCount(), 0u);
}

TEST_F(AppLockGateTest, ALockOutStoredBeforeTheStartCountsDownAtOnce) {
  // Both values have to be stored before load(). The time is in milliseconds: the clock's
  // microseconds / 1000, plus 300,000 ms, which the screen reads as 5:00.
  service->values["app_lock_failed_attempts"] = "7";
  service->values["app_lock_locked_out_until"] =
      std::to_string(time.clock().nowMicroseconds() / 1000 + 300'000);
  load();
  EXPECT_EQ(screen().message(), "Too many wrong PINs. Try again in 5:00.");
  EXPECT_FALSE(screen().pad().enabled());
}

TEST_F(AppLockGateTest, ForgotPinConfirmsThenSignsOutInOrder) {
  load();
  clickNamed("Forgot PIN?");
  EXPECT_TRUE(screen().confirmingSignOut());
  EXPECT_FALSE(screen().pad().get_mapped());
  // Opening the confirmation hides the pad and puts the focus on Cancel, the choice that changes
  // nothing.
  ASSERT_TRUE(waitUntil([this] { return findButtonNamed(screen(), "Cancel")->has_focus(); }));
  expectTabCyclesIn(screen());
  clickNamed("Cancel");
  EXPECT_FALSE(screen().confirmingSignOut());
  EXPECT_TRUE(exitSteps.empty());

  clickNamed("Forgot PIN?");
  clickNamed("Sign out");
  // The wipe comes last and resets the lock; with it off, the gate lets the content through
  // without a PIN.
  ASSERT_TRUE(waitUntil([this] { return gate->lockScreen() == nullptr; }));
  EXPECT_EQ(exitSteps, (std::vector<std::string>{"sign out", "sign-in view", "wipe"}));
  EXPECT_FALSE(lock->isEnabled());
  EXPECT_TRUE(overlay_.get_mapped());
}

TEST_F(AppLockGateTest, TheSignOutWarnsOfChangesNotUploaded) {
  load();
  // Opens the confirmation, takes the text of a mapped label longer than 60 characters, and
  // cancels, so that it can be called again. The length tells the message from titles and button
  // labels.
  auto messageShown = [this] {
    clickNamed("Forgot PIN?");
    std::string text;
    // A std::function, since the lambda has to call itself for the children.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_mapped() &&
                                                            label->get_text().size() > 60)
        text = label->get_text();
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children()) visit(*child);
    };
    visit(screen());
    clickNamed("Cancel");
    return text;
  };
  EXPECT_NE(messageShown().find("Everything synced to your account stays safe"),
            std::string::npos);
  // Changed between two openings: the second message has to show the new count.
  pendingUploads = 2;
  EXPECT_NE(messageShown().find("2 changes have not been uploaded"), std::string::npos);
}

TEST_F(AppLockGateTest, AnUnreadableStoreOffersTryAgain) {
  service->keyringLocked = true;
  load();
  EXPECT_FALSE(screen().pad().enabled());
  EXPECT_EQ(screen().message(), catalog.l10n().appLockPinUnreadable());
  // The first try meets a store that is still locked, so the button has to stay for another one.
  clickNamed("Try again");
  ASSERT_TRUE(waitUntil([this] { return !screen().busy(); }));
  EXPECT_FALSE(screen().pad().enabled());
  Gtk::Button* retry = findButtonNamed(screen(), "Try again");
  ASSERT_NE(retry, nullptr);

  service->keyringLocked = false;
  clickNamed("Try again");
  ASSERT_TRUE(waitUntil([this] { return screen().pad().enabled(); }));
  EXPECT_EQ(screen().message(), std::nullopt);
  // Read before the PIN is entered, as the button may go with the lock screen.
  EXPECT_FALSE(retry->get_visible());
  enter(kPin);
  EXPECT_EQ(gate->lockScreen(), nullptr);
}

TEST_F(AppLockGateTest, TheBackgroundShowsTheCoverOnlyWithTheLockOn) {
  load();
  enter(kPin);
  ASSERT_EQ(gate->lockScreen(), nullptr);
  // No time passes between hidden and resumed, so the cover comes and goes without a lock and no
  // PIN is asked for.
  lifecycle.setState(AppLifecycleState::hidden);
  pumpEvents();
  EXPECT_TRUE(gate->coverShown());
  EXPECT_FALSE(overlay_.is_sensitive());
  lifecycle.setState(AppLifecycleState::resumed);
  pumpEvents();
  EXPECT_FALSE(gate->coverShown());
  EXPECT_TRUE(overlay_.is_sensitive());

  awaitTask(lock->disable());
  lifecycle.setState(AppLifecycleState::hidden);
  pumpEvents();
  EXPECT_FALSE(gate->coverShown());
}

TEST_F(AppLockGateTest, KeysWhileUnlockedPostponeTheIdleLockAndReachTheField) {
  load();
  enter(kPin);
  ASSERT_TRUE(waitUntil([this] { return field.has_focus(); }));
  // The idle limit is 900 s. The keys at 800 s start it again, so 1600 s after the PIN only 800
  // have counted; 100 more make 900 and lock.
  time.advance(800s);
  type("12");
  EXPECT_EQ(field.get_text(), "12");
  time.advance(800s);
  EXPECT_FALSE(lock->isLocked());
  time.advance(100s);
  pumpEvents();
  EXPECT_TRUE(lock->isLocked());
  EXPECT_NE(gate->lockScreen(), nullptr);
}

TEST_F(AppLockGateTest, TheLockClosesMenusAndDialogsAboveTheContentAndThePadTakesTheKeys) {
  load();
  enter(kPin);
  ASSERT_EQ(gate->lockScreen(), nullptr);
  bool acted = false;
  Gtk::Menu menu;
  // Managed: the menu owns the item and deletes it.
  auto* item = Gtk::manage(new Gtk::MenuItem("Mark as Done"));
  item->signal_activate().connect([&acted] { acted = true; });
  menu.append(*item);
  menu.show_all();
  menu.attach_to_widget(pageButton_);
  auto popUp = [&] {
    menu.popup_at_widget(&pageButton_, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
    return waitUntil([&] { return menu.get_mapped(); });
  };
  // Modal, as the file chooser is: while it shows, the window below takes no input.
  Gtk::Dialog dialog("Choose a file", window_, true);
  std::optional<int> response;
  // The handler hides the dialog itself, since a response alone leaves a Gtk::Dialog open.
  dialog.signal_response().connect([&](int id) {
    response = id;
    dialog.hide();
  });
  auto background = [&] {
    lifecycle.setState(AppLifecycleState::hidden);
    pumpEvents();
  };
  auto foreground = [&] {
    lifecycle.setState(AppLifecycleState::resumed);
    pumpEvents();
  };

  // In the background the menu goes; a dialog stays for the return within the minute.
  ASSERT_TRUE(popUp());
  background();
  EXPECT_FALSE(menu.get_visible());
  foreground();
  dialog.show();
  ASSERT_TRUE(waitUntil([&] { return dialog.get_mapped(); }));
  background();
  foreground();
  EXPECT_EQ(response, std::nullopt);
  EXPECT_TRUE(dialog.get_visible());

  // The lock closes the dialog, answered as by its cancel button, and the pad takes the keys.
  time.advance(900s);
  pumpEvents();
  ASSERT_NE(gate->lockScreen(), nullptr);
  EXPECT_EQ(response, GTK_RESPONSE_CANCEL);
  type("12");
  EXPECT_EQ(dotsName(), "2 / 6");
  // Without these the pad would still hold "12", and the sixth digit would complete 122468 instead
  // of the PIN.
  pressKey(GDK_KEY_BackSpace);
  pressKey(GDK_KEY_BackSpace);
  enter(kPin);

  // A menu left open when the idle lock comes closes without acting.
  ASSERT_TRUE(popUp());
  time.advance(900s);
  pumpEvents();
  ASSERT_NE(gate->lockScreen(), nullptr);
  EXPECT_FALSE(menu.get_visible());
  // Return would activate a chosen item if the menu still had the keys.
  pressKey(GDK_KEY_Return);
  EXPECT_FALSE(acted);
  type("12");
  EXPECT_EQ(dotsName(), "2 / 6");
}

TEST_F(AppLockGateTest, TheFocusComesBackWithItsCaretAndNothingSelected) {
  load();
  enter(kPin);
  Gtk::TextView notes;
  page_.pack_start(notes, false, false);
  notes.show();
  notes.get_buffer()->set_text("shopping list");
  pumpEvents();
  struct Case {
    const char* name;
    bool inNotes;
    bool locks;  // the return took long enough to lock: the PIN opens it again
  };
  // The first case returns at once and sees no lock; the other two stay away for 60 s, which is
  // enough to lock.
  for (const Case& c : {Case{"a field, back from the background", false, false},
                        Case{"a field, after the PIN", false, true},
                        Case{"a text view, after the PIN", true, true}}) {
    SCOPED_TRACE(c.name);
    if (c.inNotes) {
      notes.grab_focus();
      auto buffer = notes.get_buffer();
      buffer->place_cursor(buffer->get_iter_at_offset(8));
      // The insert position comes first: the caret stays at 8, just after "shopping", and the
      // selection runs back to 4 over "ping".
      buffer->select_range(buffer->get_iter_at_offset(8), buffer->get_iter_at_offset(4));
    } else {
      // Sets the text afresh, as the case before has typed a 7 into it.
      field.set_text("Water the plants");
      field.grab_focus();
      // The caret after "Water ", with "the" selected by the user.
      field.select_region(9, 6);
    }
    pumpEvents();
    lifecycle.setState(AppLifecycleState::hidden);
    pumpEvents();
    if (c.locks) time.advance(60s);
    lifecycle.setState(AppLifecycleState::resumed);
    pumpEvents();
    if (c.locks) {
      ASSERT_NE(gate->lockScreen(), nullptr);
      enter(kPin);
    }
    ASSERT_TRUE(waitUntil([&] { return (c.inNotes ? notes.has_focus() : field.has_focus()); }));
    if (c.inNotes) {
      auto buffer = notes.get_buffer();
      EXPECT_FALSE(buffer->get_has_selection());
      EXPECT_EQ(buffer->get_insert()->get_iter().get_offset(), 8);
    } else {
      int start = 0, end = 0;
      EXPECT_FALSE(field.get_selection_bounds(start, end));
      EXPECT_EQ(field.get_position(), 6);
      // A selection still in place would be replaced, giving "Water 7 plants"; the surviving "the"
      // shows that the 7 was inserted at offset 6.
      type("7");
      EXPECT_EQ(field.get_text(), "Water 7the plants");
    }
  }
}

TEST_F(AppLockGateTest, WheelPressesAndGesturesPostponeTheIdleLockAndStillReachTheirTarget) {
  Gtk::EventBox target;
  // The event box gets a window of its own, which inputEvent() then uses as the place of the
  // event.
  target.set_visible_window(true);
  target.set_size_request(200, 100);
  target.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK |
                    Gdk::TOUCHPAD_GESTURE_MASK);
  std::vector<GdkEventType> reached;
  target.signal_event().connect([&reached](GdkEvent* event) {
    reached.push_back(event->type);
    // True stops the event here, after it has been recorded.
    return true;
  });
  page_.pack_start(target, false, false);
  target.show();
  load();
  enter(kPin);
  ASSERT_TRUE(waitUntil([&] { return target.get_mapped(); }));

  struct Case {
    const char* name;
    GdkEventType type;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*fill)(GdkEvent*);
  };
  const Case cases[] = {
      {"a wheel notch", GDK_SCROLL,
       [](GdkEvent* e) {
         // The point 20, 20 lies inside the 200 by 100 target.
         e->scroll.x = e->scroll.y = 20;
         e->scroll.direction = GDK_SCROLL_DOWN;
       }},
      {"a touchpad pan", GDK_SCROLL,
       [](GdkEvent* e) {
         e->scroll.x = e->scroll.y = 20;
         e->scroll.direction = GDK_SCROLL_SMOOTH;
         e->scroll.delta_y = 2.5;
       }},
      {"a press without motion", GDK_BUTTON_PRESS,
       [](GdkEvent* e) {
         e->button.x = e->button.y = 20;
         e->button.button = 1;
       }},
      {"a touchpad swipe", GDK_TOUCHPAD_SWIPE,
       [](GdkEvent* e) {
         e->touchpad_swipe.x = e->touchpad_swipe.y = 20;
         e->touchpad_swipe.phase = GDK_TOUCHPAD_GESTURE_PHASE_BEGIN;
         e->touchpad_swipe.n_fingers = 3;
       }},
      {"a touchpad pinch", GDK_TOUCHPAD_PINCH,
       [](GdkEvent* e) {
         e->touchpad_pinch.x = e->touchpad_pinch.y = 20;
         e->touchpad_pinch.phase = GDK_TOUCHPAD_GESTURE_PHASE_BEGIN;
         e->touchpad_pinch.n_fingers = 2;
         e->touchpad_pinch.scale = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reached.clear();
    // The same sum for each case: 800 s idle, the event, 800 s without a lock, then 100 s to reach
    // 900. If the event had not counted, the lock would have come 100 s into the second stretch.
    time.advance(800s);
    GdkEvent* event = inputEvent(c.type, target);
    c.fill(event);
    deliver(event);
    EXPECT_EQ(reached, std::vector<GdkEventType>{c.type});
    time.advance(800s);
    EXPECT_FALSE(lock->isLocked());
    time.advance(100s);
    EXPECT_TRUE(lock->isLocked());
    pumpEvents();
    // Unlocks for the next case, whose idle time starts from here.
    enter(kPin);
    ASSERT_FALSE(lock->isLocked());
  }
}

TEST(AppLockScreenCountdownTest, ReadsMinutesAndSecondsRoundedUp) {
  EXPECT_EQ(AppLockScreen::countdownText(30'000), "0:30");
  // 29,001 ms is more than 29 s, so it rounds up to 30; the text reaches 0:00 only when no time is
  // left.
  EXPECT_EQ(AppLockScreen::countdownText(29'001), "0:30");
  EXPECT_EQ(AppLockScreen::countdownText(9'000), "0:09");
  EXPECT_EQ(AppLockScreen::countdownText(900'000), "15:00");
  EXPECT_EQ(AppLockScreen::countdownText(0), "0:00");
  // Negative time, an end already past, reads as zero.
  EXPECT_EQ(AppLockScreen::countdownText(-5), "0:00");
}

// The pad alone, with no gate or lock around it.
class PinPadTest : public UiTest {};

TEST_F(PinPadTest, CompletesOnceWithAllDigitsAndNeverShowsAFullEntry) {
  std::vector<std::string> completed;
  PinPad pad([&completed](std::string pin) { completed.push_back(pin); }, 6, "Delete");
  for (char digit : std::string("13579")) pad.typeDigit(digit);
  EXPECT_TRUE(completed.empty());
  EXPECT_EQ(pad.enteredCount(), 5);
  // The sixth digit hands over all six at once and empties the pad in the same step, so the count
  // right after is 0, not 6.
  pad.typeDigit('0');
  EXPECT_EQ(completed, std::vector<std::string>{"135790"});
  EXPECT_EQ(pad.enteredCount(), 0);

  // Disabled, the pad drops typed digits and its keys turn insensitive, backspace included.
  pad.setEnabled(false);
  pad.typeDigit('1');
  pad.backspace();
  EXPECT_EQ(pad.enteredCount(), 0);
  EXPECT_FALSE(pad.key('1').is_sensitive());
  EXPECT_FALSE(pad.backspaceKey().is_sensitive());
}

}  // namespace
}  // namespace quorvel::testing
