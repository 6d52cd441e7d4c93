/*
 * Gives flat buttons an accessible object that reports selection, beside the style class that
 * shows it. A small GObject class derived from GTK's button accessible overrides the state query,
 * and the C++ button names it as the accessible type of its widget class. The two sides share one
 * piece of object data on the widget: setSelected writes it and the state query reads it.
 */
#include "app/ui/components/common/page_tab.h"

#include <gtk/gtk-a11y.h>

#include "app/ui/components/common/accessibility.h"

namespace quorvel::ui {
namespace {

constexpr const char* kSelectedKey = "quorvel-button-selected";

}  // namespace
}  // namespace quorvel::ui

// A button's accessible that also reports whether it is the selected one.

typedef struct {
  // The parent struct must come first, because GObject casts between the two by address.
  GtkButtonAccessible parent;
} QuorvelPageTabAccessible;

typedef struct {
  GtkButtonAccessibleClass parent_class;
} QuorvelPageTabAccessibleClass;

// Defines the type function and the parent class pointer used below, and needs the two init
// functions under exactly these names.
G_DEFINE_TYPE(QuorvelPageTabAccessible, quorvel_page_tab_accessible, GTK_TYPE_BUTTON_ACCESSIBLE)

static AtkStateSet* page_tab_ref_state_set(AtkObject* accessible) {
  // The parent's call returns a new reference, which passes on to the caller.
  AtkStateSet* states =
      ATK_OBJECT_CLASS(quorvel_page_tab_accessible_parent_class)->ref_state_set(accessible);
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  // An accessible can outlive its widget; it then reports the parent's states alone.
  if (widget == nullptr) return states;
  atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
  if (g_object_get_data(G_OBJECT(widget), quorvel::ui::kSelectedKey))
    atk_state_set_add_state(states, ATK_STATE_SELECTED);
  return states;
}

static void quorvel_page_tab_accessible_class_init(QuorvelPageTabAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->ref_state_set = page_tab_ref_state_set;
}

static void quorvel_page_tab_accessible_init(QuorvelPageTabAccessible*) {}

namespace quorvel::ui {

SelectableButton::SelectableButton() : Glib::ObjectBase("QuorvelSelectableButton"), Gtk::Button() {
  // A class of its own: other buttons keep theirs. Set before anything asks for the accessible.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()),
                                       quorvel_page_tab_accessible_get_type());
  set_relief(Gtk::RELIEF_NONE);
}

// ObjectBase is a virtual base, so the name given here replaces SelectableButton's and tabs get a
// GType of their own.
PageTab::PageTab() : Glib::ObjectBase("QuorvelPageTab"), SelectableButton() {
  get_style_context()->add_class("app-page-tab");
  setAccessible(*this, ATK_ROLE_PAGE_TAB, "");
}

void PageTab::setName(const std::string& name) {
  set_label(name);
  setAccessible(*this, ATK_ROLE_PAGE_TAB, name);
}

void SelectableButton::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  // Storing null removes the entry, so deselected looks the same as never selected. This comes
  // before the notification below, since a listener may query the states in response.
  g_object_set_data(G_OBJECT(gobj()), kSelectedKey, selected ? GINT_TO_POINTER(1) : nullptr);
  auto style = get_style_context();
  if (selected) {
    style->add_class("selected");
  } else {
    style->remove_class("selected");
  }
  atk_object_notify_state_change(gtk_widget_get_accessible(GTK_WIDGET(gobj())), ATK_STATE_SELECTED,
                                 selected);
}

}  // namespace quorvel::ui
