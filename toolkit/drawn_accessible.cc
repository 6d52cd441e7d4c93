/*
 * Makes items that a widget only paints visible to assistive technology and to the keyboard. A
 * source callback supplies the item list, which is read again on the next use after invalidate(),
 * or from an idle callback once the children have been asked for. Items are matched across reloads
 * by key, so an item keeps its accessible object while its index, name or role changes. The widget
 * owns the DrawnAccessible as object data, and the ATK functions at the end find their way back
 * through the widget each time, since their objects can outlive it.
 */
#include "toolkit/drawn_accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <map>
#include <utility>

namespace quorvel {

struct DrawnAccessibleAccess;

}  // namespace quorvel

// The accessible of a drawn widget (a widget accessible with the items as children) and the
// accessible of one item.
G_BEGIN_DECLS

typedef struct {
  GtkWidgetAccessible parent;
} QuorvelDrawnWidgetAccessible;

typedef struct {
  GtkWidgetAccessibleClass parent;
} QuorvelDrawnWidgetAccessibleClass;

// Can outlive its item, because assistive technology may hold references. It therefore stores a
// key and looks the item up on each request instead of keeping a pointer to it.
typedef struct {
  AtkObject parent;
  // An own copy, made in objectFor() and freed in finalize.
  char* key;
  // The position as of the last reload; -1 until objectFor() fills it in.
  int index;
  gboolean defunct;
} QuorvelDrawnItemAccessible;

typedef struct {
  AtkObjectClass parent;
} QuorvelDrawnItemAccessibleClass;

GType quorvel_drawn_widget_accessible_get_type(void);
GType quorvel_drawn_item_accessible_get_type(void);

G_END_DECLS

namespace quorvel {
namespace {

const char kDataKey[] = "quorvel-drawn-accessible";

QuorvelDrawnItemAccessible* asItem(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, quorvel_drawn_item_accessible_get_type(),
                                    QuorvelDrawnItemAccessible);
}

// Null when the item has no parent accessible or the widget behind the parent is gone.
GtkWidget* widgetOfItem(AtkObject* item) {
  AtkObject* parent = atk_object_get_parent(item);
  return parent && GTK_IS_ACCESSIBLE(parent) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(parent))
                                             : nullptr;
}

// Touching edges do not count. With a width of 100, a box at x = 100 is outside, and so is one at
// x = -10 that is 10 wide; at 11 wide it is in view.
bool intersects(const GdkRectangle& a, int width, int height) {
  return a.x < width && a.y < height && a.x + a.width > 0 && a.y + a.height > 0;
}

}  // namespace

struct DrawnAccessible::Impl {
  Impl(GtkWidget* w, Source s) : widget(w), source(std::move(s)) {}
  // Not referenced: this object is the widget's data and is deleted with it.
  GtkWidget* widget;
  Source source;
  // Keys should be unique and not empty: items with equal keys would share one accessible object,
  // and an empty focusedKey stands for no focus.
  std::vector<DrawnItem> items;
  // Starts true, so the source is first called when somebody needs the items.
  bool stale = true;
  bool followed = false;  // assistive technology has asked for the children
  // Id of the pending reload, 0 when none is queued; `announce` works the same way for the focus
  // announcement.
  guint idle = 0;
  guint announce = 0;
  std::map<std::string, AtkObject*> objects;  // by key, one reference each
  std::string focusedKey;
  // The item focused when the widget last lost the focus: it has it again when the focus comes
  // back other than by Tab (a dialog opened from it closing).
  std::string lastKey;
  // Set while focus() grabs the widget's focus, so that the is-focus handler does not bring back
  // lastKey.
  bool tabbing = false;

  // Both idle callbacks hold a bare pointer to this object and must not run after it. Item objects
  // that are still referenced elsewhere are marked defunct, which stops them from looking for an
  // item.
  ~Impl() {
    if (idle != 0) g_source_remove(idle);
    if (announce != 0) g_source_remove(announce);
    for (auto& [key, object] : objects) {
      asItem(object)->defunct = TRUE;
      g_object_unref(object);
    }
  }

  int indexOf(const std::string& key) const {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].key == key) return static_cast<int>(i);
    }
    return -1;
  }

  AtkObject* parentAccessible() const { return gtk_widget_get_accessible(widget); }

  // Creates the object on first request and keeps the creation reference in the map, so the result
  // is borrowed. Expects a fresh item list. The index is checked here, since it can come straight
  // from assistive technology.
  AtkObject* objectFor(int index) {
    if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
    const DrawnItem& item = items[index];
    auto found = objects.find(item.key);
    if (found != objects.end()) return found->second;
    auto* object = ATK_OBJECT(g_object_new(quorvel_drawn_item_accessible_get_type(), nullptr));
    asItem(object)->key = g_strdup(item.key.c_str());
    asItem(object)->index = index;
    atk_object_set_parent(object, parentAccessible());
    // Set directly and not through atk_object_set_name, which would notify of a change on an
    // object nobody has seen yet.
    object->name = g_strdup(item.name.c_str());
    object->role = item.role;
    objects.emplace(item.key, object);
    return object;
  }

  // Reads the items again; announces what came and went when `announce`.
  void reload(bool announce) {
    // Cleared before the source is called, so an invalidate() during that call is not lost.
    stale = false;
    std::vector<DrawnItem> fresh = source ? source() : std::vector<DrawnItem>{};
    // A null parent silences the children-changed signals below; defunct and name changes are
    // still notified.
    AtkObject* parent = announce ? parentAccessible() : nullptr;
    std::map<std::string, int> freshIndex;
    for (std::size_t i = 0; i < fresh.size(); ++i) freshIndex.emplace(fresh[i].key, i);
    // Gone: removed from the back, so the indices announced stay right.
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
      if (freshIndex.count(items[i].key) != 0) continue;
      auto found = objects.find(items[i].key);
      // An item without an object was never handed out, so there is nothing to withdraw.
      if (found == objects.end()) continue;
      AtkObject* object = found->second;
      // Taken out of the map before the signals, so a handler that calls back cannot get it again
      // by key. The map's reference is dropped last, as the signals still need the object.
      objects.erase(found);
      asItem(object)->defunct = TRUE;
      if (parent) g_signal_emit_by_name(parent, "children-changed::remove", i, object);
      atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
      g_object_unref(object);
    }
    // Noted before the loop below, where objectFor() adds to the map. An item that was listed
    // before but has no object counts as new here.
    std::vector<bool> known(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      known[i] = objects.count(fresh[i].key) != 0;
    }
    // Ends the validity of pointers and references into the old list, such as those from items()
    // or focusedItem().
    items = std::move(fresh);
    if (indexOf(focusedKey) < 0) focusedKey.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!known[i]) {
        if (parent)
          g_signal_emit_by_name(parent, "children-changed::add", static_cast<int>(i),
                                objectFor(static_cast<int>(i)));
        // Without an announcement no object is made yet; child() makes it when asked.
        continue;
      }
      AtkObject* object = objects[items[i].key];
      asItem(object)->index = static_cast<int>(i);
      object->role = items[i].role;
      // Compared first, because atk_object_set_name notifies listeners; `name` may be null.
      if (items[i].name != (object->name ? object->name : "")) {
        atk_object_set_name(object, items[i].name.c_str());
      }
    }
  }

  void ensure() {
    if (stale) reload(followed);
  }

  // An empty key clears the focus. The widget is redrawn even when it lacks the keyboard focus,
  // but assistive technology is told only when it has it; otherwise the focus-in handler leads to
  // the announcement later.
  void setFocus(const std::string& key) {
    if (key == focusedKey) return;
    const bool hasFocus = gtk_widget_has_focus(widget);
    if (auto found = objects.find(focusedKey); found != objects.end() && hasFocus) {
      atk_object_notify_state_change(found->second, ATK_STATE_FOCUSED, FALSE);
    }
    focusedKey = key;
    gtk_widget_queue_draw(widget);
    const int index = indexOf(key);
    if (index < 0 || !hasFocus) return;
    announceFocus();
  }

  void announceFocus() {
    const int index = indexOf(focusedKey);
    if (index < 0 || !gtk_widget_has_focus(widget)) return;
    AtkObject* object = objectFor(index);
    atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
    // The keyboard focus stays on the widget as far as GTK knows, so this signal tells which child
    // is meant.
    g_signal_emit_by_name(parentAccessible(), "active-descendant-changed", object);
  }

  // GTK tells assistive technology of a widget's focus once the loop is idle: an item focused
  // as the widget took the focus is told again after that, or the widget would be heard last.
  void announceAfterWidget() {
    if (announce != 0) return;
    announce = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
          auto* impl = static_cast<Impl*>(data);
          // Reset first: returning G_SOURCE_REMOVE ends the source, and the destructor must not
          // remove an id that is gone.
          impl->announce = 0;
          impl->announceFocus();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
};

// Hands the private impl_ to the C callbacks below, which are not members.
struct DrawnAccessibleAccess {
  static DrawnAccessible::Impl* impl(DrawnAccessible* owner) { return owner->impl_; }
};

DrawnAccessible::DrawnAccessible(GtkWidget* widget, Source source)
    : impl_(new Impl(widget, std::move(source))) {}

DrawnAccessible::~DrawnAccessible() { delete impl_; }

// A second call for the same widget only swaps the source, so the signal handlers are connected
// once. The returned object belongs to the widget.
DrawnAccessible& DrawnAccessible::attach(GtkWidget* widget, Source source) {
  if (DrawnAccessible* existing = of(widget)) {
    existing->impl_->source = std::move(source);
    existing->invalidate();
    return *existing;
  }
  // Has to come before the widget's accessible is created, as the type is read at that moment. It
  // applies to the whole GTK class: other widgets of that class get the same accessible type, and
  // without attached items they report no children.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(widget),
                                       quorvel_drawn_widget_accessible_get_type());
  auto* owner = new DrawnAccessible(widget, std::move(source));
  g_object_set_data_full(G_OBJECT(widget), kDataKey, owner,
                         [](gpointer data) { delete static_cast<DrawnAccessible*>(data); });
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (!G_TYPE_CHECK_INSTANCE_TYPE(accessible, quorvel_drawn_widget_accessible_get_type())) {
    g_warning("Quorvel: the accessible of a drawn widget was made before its items were attached");
  }
  // Keyboard focus on an item lasts as long as the widget is its window's focus (a window
  // left for another keeps it).
  g_signal_connect(widget, "notify::is-focus", G_CALLBACK(+[](GtkWidget* w, GParamSpec*, gpointer) {
                     DrawnAccessible* self = of(w);
                     if (!self) return;
                     Impl& impl = *self->impl_;
                     if (!gtk_widget_is_focus(w)) {
                       // Saved before clearFocus() empties it. With no item focused, an older
                       // lastKey is kept.
                       if (!impl.focusedKey.empty()) impl.lastKey = impl.focusedKey;
                       self->clearFocus();
                     } else if (!impl.tabbing && !impl.lastKey.empty()) {
                       // The exchange empties lastKey, so an item is brought back once; if it has
                       // gone meanwhile, focusItem() does nothing.
                       self->focusItem(std::exchange(impl.lastKey, {}));
                     }
                   }),
                   nullptr);
  g_signal_connect(widget, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     if (DrawnAccessible* self = of(w)) self->impl_->announceAfterWidget();
                     // FALSE lets the widget's own focus handling go on.
                     return FALSE;
                   }),
                   nullptr);
  return *owner;
}

DrawnAccessible* DrawnAccessible::of(GtkWidget* widget) {
  return static_cast<DrawnAccessible*>(g_object_get_data(G_OBJECT(widget), kDataKey));
}

// Cheap to call often: until assistive technology has asked for children it sets a flag only, and
// afterwards several calls share one queued reload.
void DrawnAccessible::invalidate() {
  impl_->stale = true;
  if (!impl_->followed || impl_->idle != 0) return;
  impl_->idle = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* impl = static_cast<Impl*>(data);
        impl->idle = 0;
        // A read in between may have reloaded already, and announced the changes then.
        if (impl->stale) impl->reload(true);
        return G_SOURCE_REMOVE;
      },
      impl_, nullptr);
}

const std::vector<DrawnItem>& DrawnAccessible::items() {
  impl_->ensure();
  return impl_->items;
}

// Marks the list as followed before refreshing it, so this refresh and later ones announce their
// changes.
int DrawnAccessible::childCount() {
  impl_->followed = true;
  impl_->ensure();
  return static_cast<int>(impl_->items.size());
}

AtkObject* DrawnAccessible::child(int index) {
  impl_->followed = true;
  impl_->ensure();
  return impl_->objectFor(index);
}

// Returns true when the focus stays in this widget. Tab walks the focusable items: with three of
// them and the second focused, it goes to the third, then past the end, where the item focus is
// cleared and false lets GTK move on. The other directions only let the focus enter the widget.
bool DrawnAccessible::focus(GtkDirectionType direction) {
  const bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
  const bool forward = direction == GTK_DIR_TAB_FORWARD;
  // Must be read before the grab below, which changes the answer.
  const bool entering = !gtk_widget_is_focus(impl_->widget);
  if (entering) {
    // Tab chooses the item itself, from the end it comes in at.
    impl_->tabbing = true;
    impl_->lastKey.clear();
    gtk_widget_grab_focus(impl_->widget);
    impl_->tabbing = false;
  }
  if (!tab) return entering;
  impl_->ensure();
  const auto& items = impl_->items;
  const int count = static_cast<int>(items.size());
  const int width = gtk_widget_get_allocated_width(impl_->widget);
  const int height = gtk_widget_get_allocated_height(impl_->widget);
  // One step outside the list, since the loop moves before it looks: with 3 items, forward starts
  // at -1 and tries 0, backward starts at 3 and tries 2. The next line does the same when the
  // widget has the focus but no item does.
  int index = entering ? (forward ? -1 : count) : impl_->indexOf(impl_->focusedKey);
  if (index < 0 && !entering) index = forward ? -1 : count;
  for (index += forward ? 1 : -1; index >= 0 && index < count; index += forward ? 1 : -1) {
    // Coming in, the focus lands on an item in view (the window may hand the focus on by
    // itself, and that must not scroll); the next Tab reaches the others.
    if (items[index].focusable && (!entering || intersects(items[index].box, width, height))) {
      impl_->setFocus(items[index].key);
      return true;
    }
  }
  // Past the last item the focus moves on; a widget without items keeps it once.
  clearFocus();
  return entering;
}

// The pointer leads into the item list and is good until the next reload.
const DrawnItem* DrawnAccessible::focusedItem() {
  if (impl_->focusedKey.empty()) return nullptr;
  impl_->ensure();
  const int index = impl_->indexOf(impl_->focusedKey);
  return index < 0 ? nullptr : &impl_->items[index];
}

bool DrawnAccessible::activateFocused() {
  const DrawnItem* item = focusedItem();
  if (item == nullptr || !item->activate) return false;
  activate(item->key, false);
  return true;
}

void DrawnAccessible::clearFocus() { impl_->setFocus({}); }

// Returns false and leaves the focus alone for an unknown key. It neither grabs the widget's focus
// nor checks whether the item is focusable.
bool DrawnAccessible::focusItem(const std::string& key) {
  impl_->ensure();
  if (impl_->indexOf(key) < 0) return false;
  impl_->setFocus(key);
  return true;
}

void DrawnAccessible::activate(const std::string& key, bool later) {
  if (!later) {
    impl_->ensure();
    const int index = impl_->indexOf(key);
    if (index < 0) return;
    // A copy: the action may change the layout and with it the items.
    auto action = impl_->items[index].activate;
    if (action) action();
    return;
  }
  // The caller on the bus gets its answer first; the widget may be gone by then.
  struct Pending {
    GWeakRef widget;
    std::string key;
  };
  // Lives on the heap because a GWeakRef must not move once initialised.
  auto* pending = new Pending{{}, key};
  g_weak_ref_init(&pending->widget, impl_->widget);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        // A strong reference for the length of the action, so the widget cannot be freed in the
        // middle of it. The item is looked up again by key, and nothing runs if it has gone.
        if (GObject* widget = static_cast<GObject*>(g_weak_ref_get(&p->widget))) {
          if (DrawnAccessible* self = of(GTK_WIDGET(widget))) self->activate(p->key, false);
          g_object_unref(widget);
        }
        return G_SOURCE_REMOVE;
      },
      pending,
      [](gpointer data) {
        auto* p = static_cast<Pending*>(data);
        g_weak_ref_clear(&p->widget);
        delete p;
      });
}

namespace {

DrawnAccessible* ownerOfAccessible(AtkObject* accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  return widget ? DrawnAccessible::of(widget) : nullptr;
}

// The item of an item accessible, or null when it or its widget is gone.
const DrawnItem* itemOf(AtkObject* object, DrawnAccessible** ownerOut = nullptr) {
  // items() may reload and drop this very item, so the search by key comes after it. The returned
  // pointer is good until the next reload.
  QuorvelDrawnItemAccessible* self = asItem(object);
  if (self->defunct) return nullptr;
  GtkWidget* widget = widgetOfItem(object);
  DrawnAccessible* owner = widget ? DrawnAccessible::of(widget) : nullptr;
  if (owner == nullptr) return nullptr;
  if (ownerOut) *ownerOut = owner;
  for (const DrawnItem& item : owner->items()) {
    if (item.key == self->key) return &item;
  }
  return nullptr;
}

}  // namespace
}  // namespace quorvel

using quorvel::DrawnAccessible;
using quorvel::DrawnItem;

// The drawn widget's accessible.

G_DEFINE_TYPE(QuorvelDrawnWidgetAccessible, quorvel_drawn_widget_accessible,
              GTK_TYPE_WIDGET_ACCESSIBLE)

static gint drawn_widget_get_n_children(AtkObject* accessible) {
  DrawnAccessible* owner = quorvel::ownerOfAccessible(accessible);
  return owner ? owner->childCount() : 0;
}

static AtkObject* drawn_widget_ref_child(AtkObject* accessible, gint index) {
  DrawnAccessible* owner = quorvel::ownerOfAccessible(accessible);
  AtkObject* child = owner ? owner->child(index) : nullptr;
  // ATK expects ref_child to return a reference of the caller's own, while the map keeps its one.
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

static void quorvel_drawn_widget_accessible_class_init(QuorvelDrawnWidgetAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = drawn_widget_get_n_children;
  atk->ref_child = drawn_widget_ref_child;
}

static void quorvel_drawn_widget_accessible_init(QuorvelDrawnWidgetAccessible*) {}

// An item's accessible: its extents inside the widget's, and its action.

static void drawn_item_component_init(AtkComponentIface* iface);
static void drawn_item_action_init(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(QuorvelDrawnItemAccessible, quorvel_drawn_item_accessible, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, drawn_item_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, drawn_item_action_init))

static gint drawn_item_get_index_in_parent(AtkObject* object) {
  return quorvel::asItem(object)->index;
}

static AtkStateSet* drawn_item_ref_state_set(AtkObject* object) {
  AtkStateSet* states =
      ATK_OBJECT_CLASS(quorvel_drawn_item_accessible_parent_class)->ref_state_set(object);
  DrawnAccessible* owner = nullptr;
  const DrawnItem* item = quorvel::itemOf(object, &owner);
  // A missing item ends here, so such an object never claims to be visible or focusable.
  if (item == nullptr) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  GtkWidget* widget = quorvel::widgetOfItem(object);
  atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  if (gtk_widget_is_sensitive(widget)) {
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  }
  // An item scrolled out of the widget stays visible in ATK's sense but is not showing.
  if (gtk_widget_get_mapped(widget) &&
      quorvel::intersects(item->box, gtk_widget_get_allocated_width(widget),
                          gtk_widget_get_allocated_height(widget))) {
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
  }
  if (item->focusable) atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
  const DrawnItem* focused = owner->focusedItem();
  // Comparing pointers works because itemOf() has just refreshed the list, so both point into the
  // same vector.
  if (focused == item && gtk_widget_has_focus(widget)) {
    atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  }
  return states;
}

static void drawn_item_finalize(GObject* object) {
  g_free(quorvel::asItem(object)->key);
  G_OBJECT_CLASS(quorvel_drawn_item_accessible_parent_class)->finalize(object);
}

static void quorvel_drawn_item_accessible_class_init(QuorvelDrawnItemAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_index_in_parent = drawn_item_get_index_in_parent;
  atk->ref_state_set = drawn_item_ref_state_set;
  G_OBJECT_CLASS(klass)->finalize = drawn_item_finalize;
}

static void quorvel_drawn_item_accessible_init(QuorvelDrawnItemAccessible* self) {
  self->key = nullptr;
  self->index = -1;
  self->defunct = FALSE;
}

static void drawn_item_get_extents(AtkComponent* component, gint* x, gint* y, gint* width,
                                   gint* height, AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  const DrawnItem* item = quorvel::itemOf(ATK_OBJECT(component));
  if (item == nullptr) return;
  // Item boxes are relative to the widget, so parent coordinates need no offset. For others the
  // widget's position is added: a widget at 200,100 with a box at 10,20 gives 210,120.
  gint px = 0, py = 0;
  if (coords != ATK_XY_PARENT) {
    AtkObject* parent = atk_object_get_parent(ATK_OBJECT(component));
    gint pw = 0, ph = 0;
    atk_component_get_extents(ATK_COMPONENT(parent), &px, &py, &pw, &ph, coords);
  }
  *x = px + item->box.x;
  *y = py + item->box.y;
  *width = item->box.width;
  *height = item->box.height;
}

static gboolean drawn_item_grab_focus(AtkComponent* component) {
  DrawnAccessible* owner = nullptr;
  const DrawnItem* item = quorvel::itemOf(ATK_OBJECT(component), &owner);
  if (item == nullptr || !item->focusable) return FALSE;
  GtkWidget* widget = quorvel::widgetOfItem(ATK_OBJECT(component));
  // Out of reach, as the widget's own controls are (behind a dialog).
  if (!gtk_widget_is_sensitive(widget)) return FALSE;
  // Copied, because grabbing the focus runs handlers that may reload the list and leave `item`
  // dangling.
  const std::string key = item->key;
  gtk_widget_grab_focus(widget);
  // After the grab: the is-focus handler may have brought back the earlier item, and the one asked
  // for has to win.
  quorvel::DrawnAccessibleAccess::impl(owner)->setFocus(key);
  return TRUE;
}

static void drawn_item_component_init(AtkComponentIface* iface) {
  iface->get_extents = drawn_item_get_extents;
  iface->grab_focus = drawn_item_grab_focus;
}

static gint drawn_item_get_n_actions(AtkAction* action) {
  // An item has one action at most, at index 0, and only if it comes with a callback.
  const DrawnItem* item = quorvel::itemOf(ATK_OBJECT(action));
  return item && item->activate ? 1 : 0;
}

static const gchar* drawn_item_get_action_name(AtkAction* action, gint index) {
  return index == 0 && drawn_item_get_n_actions(action) == 1 ? "click" : nullptr;
}

static gboolean drawn_item_do_action(AtkAction* action, gint index) {
  DrawnAccessible* owner = nullptr;
  const DrawnItem* item = quorvel::itemOf(ATK_OBJECT(action), &owner);
  if (index != 0 || item == nullptr || !item->activate) return FALSE;
  if (!gtk_widget_is_sensitive(quorvel::widgetOfItem(ATK_OBJECT(action)))) return FALSE;
  // Queued and not run here, so TRUE means accepted, not done.
  owner->activate(item->key, true);
  return TRUE;
}

static void drawn_item_action_init(AtkActionIface* iface) {
  iface->get_n_actions = drawn_item_get_n_actions;
  iface->get_name = drawn_item_get_action_name;
  iface->do_action = drawn_item_do_action;
}
