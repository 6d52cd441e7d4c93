/*
 * Shows the dialog in which a user chooses a project or creates, renames and deletes one. Two
 * entry functions supply titles and callbacks, one for a form field and one for a menu, and both
 * go through showProjectPickerDialog, which puts a ProjectPickerView into an app dialog. The view
 * keeps the pending choice in selected_ and redraws its rows at construction, on select() and when
 * the provider reports a change. OK hands selected_ to the dialog handle; Cancel and the close
 * button hand over nothing. A deletion first lets the clearers drop their references and then
 * removes the project.
 */
#include "app/ui/components/sheets/project_picker_dialog.h"

#include "app/common/state/state_error.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {

void clearProjectReferencesEverywhere(const std::vector<ProjectReferenceClearer>& clearers,
                                      const std::string& projectId, std::function<void()> done) {
  // The count starts one above the number of clearers, and the extra one belongs to the loop. With
  // two clearers it starts at 3; if both finish inside the loop it falls to 1, and the last
  // finishOne() takes it to 0 and runs done. Without the extra one an empty list would never reach
  // done, and done could run while the loop is still iterating.
  auto pending = std::make_shared<std::size_t>(clearers.size() + 1);
  auto finishOne = [pending, done = std::move(done)] {
    if (--*pending == 0) done();
  };
  for (const auto& clear : clearers) {
    // A clearer that calls back twice counts once. Otherwise the repeat would use up the share of
    // another clearer still at work and done would run too early. A clearer that never calls back
    // keeps done from running.
    auto once = std::make_shared<bool>(false);
    clear(projectId, [finishOne, once] {
      if (std::exchange(*once, true)) return;
      finishOne();
    });
  }
  finishOne();  // all started
}

std::vector<ProjectReferenceClearer> alsoClearingOwn(
    std::vector<ProjectReferenceClearer> clearers,
    std::function<void(const std::string& projectId)> dropOwn) {
  // Added last, so it starts after the module clearers, though those may still be waiting for
  // their reload by then. It calls done before it returns, which the count in
  // clearProjectReferencesEverywhere allows for.
  clearers.push_back(
      [dropOwn = std::move(dropOwn)](const std::string& projectId, std::function<void()> done) {
        dropOwn(projectId);
        done();
      });
  return clearers;
}

void showProjectFieldPicker(Gtk::Widget& form, ProjectsProvider& projects,
                            const CatalogHolder& catalog,
                            std::vector<ProjectReferenceClearer> clearers,
                            std::optional<std::string> selected, const TabTheme* tabTheme,
                            std::function<void(const std::string& projectId)> dropped,
                            std::function<void(std::optional<std::string>)> chosen) {
  const AppLocalizations& l10n = catalog.l10n();
  ProjectPickerParams params;
  params.selectedProjectId = std::move(selected);
  params.title = l10n.projectSelect();
  params.noneLabel = l10n.projectNone();
  params.tabTheme = tabTheme;
  showProjectPickerDialog(
      form, params,
      ProjectPickerServices{projects, catalog,
                            alsoClearingOwn(std::move(clearers), std::move(dropped))},
      [chosen = std::move(chosen)](std::optional<ProjectSelectionResult> r) {
        // No result means the dialog was cancelled, and the form keeps its value. A result without
        // a projectId is a real choice of the "none" row and reaches chosen as nullopt.
        if (r) chosen(r->projectId);
      });
}

void showProjectViewPicker(Gtk::Widget& context, ProjectPickerServices services,
                           const TabTheme* tabTheme, AliveToken::Watch alive) {
  const AppLocalizations& l10n = services.catalog.l10n();
  // Refers to the provider itself, not to the services struct, so it stays valid after services is
  // moved below. The provider has to outlive the dialog, because the result callback uses it.
  ProjectsProvider& projects = services.projects;
  showProjectPickerDialog(
      context,
      ProjectPickerParams{.selectedProjectId = projects.selectedProjectId(),
                          .title = l10n.projectView(),
                          .noneLabel = l10n.projectAll(),
                          .tabTheme = tabTheme},
      std::move(services),
      [&projects, alive = std::move(alive)](std::optional<ProjectSelectionResult> result) {
        // An answer that arrives after alive has ended is dropped. A confirmed "none" row passes
        // nullopt on to selectProject.
        if (result && alive.alive()) projects.selectProject(result->projectId);
      });
}

namespace {

Gtk::Button* pickerIconButton(const std::string& icon, const std::string& tooltip,
                              color::Argb color, std::function<void()> onTap) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  button->add(*Gtk::manage(new AppIcon(icon, 18, color)));
  button->set_tooltip_text(tooltip);
  nameFromTooltip(*button);
  button->signal_clicked().connect(std::move(onTap));
  return button;
}

// Opaque red in ARGB order: alpha 0xFF, red 0xF4, green 0x43, blue 0x36.
constexpr color::Argb kRed = 0xFFF44336u;

}  // namespace

ProjectPickerView::ProjectPickerView(DialogHandle<ProjectSelectionResult>& handle,
                                     ProjectPickerParams params, ProjectPickerServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      handle_(handle.weak()),
      params_(std::move(params)),
      services_(std::move(services)),
      selected_(params_.selectedProjectId) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  set_size_request(440 - 64, -1);
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  header->set_margin_start(20);
  header->set_margin_end(8);
  header->set_margin_top(12);
  auto* title = Gtk::manage(new Gtk::Label(params_.title));
  title->get_style_context()->add_class("app-panel-title");
  ellipsizeEnd(*title);
  header->pack_start(*title, true, true);
  // The handle is held weakly, so the view does not keep it alive and a button pressed after it
  // has gone does nothing.
  auto closeWith = [weak = handle_](std::optional<ProjectSelectionResult> value) {
    if (auto h = weak.lock()) h->close(std::move(value));
  };
  header->pack_start(*pickerIconButton("add", l10n.projectAdd(), 0, [this] { createProject(); }),
                     false, false);
  header->pack_start(
      *pickerIconButton("close", l10n.close(), 0, [closeWith] { closeWith(std::nullopt); }), false,
      false);
  pack_start(*header, false, false);
  pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  growWithContent(scroll_, 480);
  scroll_.add(rows_);
  pack_start(scroll_, true, true);
  pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  auto* buttons = Gtk::manage(new Gtk::ButtonBox(Gtk::ORIENTATION_HORIZONTAL));
  buttons->set_layout(Gtk::BUTTONBOX_END);
  buttons->set_margin_end(8);
  buttons->set_margin_bottom(8);
  auto* cancel = AppButton::moduleText(
      l10n.dialogCancel(), [closeWith] { closeWith(std::nullopt); }, params_.tabTheme);
  // selected_ is read when OK is pressed, not when the button is built, so the answer is the
  // latest choice.
  auto* ok = AppButton::moduleText(
      l10n.dialogOk(), [this, closeWith] { closeWith(ProjectSelectionResult{selected_}); },
      params_.tabTheme);
  buttons->pack_start(*cancel);
  buttons->pack_start(*ok);
  pack_start(*buttons, false, false);
  // The listener captures this, so the destructor has to disconnect it. It also redraws the rows
  // when a project changes outside this dialog.
  projectsChanged_ = services_.projects.addListener([this] { rebuild(); });
  rebuild();
  show_all();
}

// An id the provider does not know ends up as none, because rebuild() checks the selection before
// it draws.
void ProjectPickerView::select(std::optional<std::string> id) {
  selected_ = std::move(id);
  rebuild();
}

std::vector<std::string> ProjectPickerView::rowNames() const {
  std::vector<std::string> names{params_.noneLabel};
  for (const auto& project : services_.projects.projects()) names.push_back(project->name);
  return names;
}

void ProjectPickerView::rebuild() {
  // A selection that names no project any more falls back to none.
  if (selected_ && !services_.projects.projectById(selected_)) selected_.reset();
  // Rows are made with plain new, so removing one does not free it and the loop deletes it as
  // well; the managed children go with their row. get_children() returns a separate list, so the
  // removal does not disturb the iteration.
  for (Gtk::Widget* child : rows_.get_children()) rows_.remove(*child), delete child;
  // Starts a fresh group, so that the new radio buttons do not join the one of the deleted rows.
  group_ = Gtk::RadioButton::Group();
  const AppLocalizations& l10n = services_.catalog.l10n();
  auto addRow = [this](const std::string& name, std::optional<std::string> id) -> Gtk::Box* {
    auto* row = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL);
    row->set_margin_start(12);
    row->set_margin_end(8);
    auto* radio = Gtk::manage(new Gtk::RadioButton(group_, name));
    // With nothing chosen, both sides are nullopt for the "none" row and it becomes active. The
    // state is set before the handler is connected, so drawing a row does not write its own id
    // into selected_.
    radio->set_active(id == selected_);
    radio->signal_toggled().connect([this, radio, id] {
      // A new choice toggles two buttons, the one going off and the one coming on, and only the
      // latter stores its id. A rebuild here would delete the button whose signal is still
      // running.
      if (radio->get_active()) selected_ = id;
    });
    row->pack_start(*radio, true, true);
    rows_.pack_start(*row, false, false);
    return row;
  };
  addRow(params_.noneLabel, std::nullopt);
  const auto projects = services_.projects.projects();
  for (const auto& project : projects) {
    Gtk::Box* row = addRow(project->name, project->id);
    // The callbacks own a copy of the id, as they outlive the local project list.
    const std::string id = project->id;
    row->pack_start(
        *pickerIconButton("edit", l10n.projectEdit(), 0, [this, id] { editProject(id); }), false,
        false);
    row->pack_start(*pickerIconButton("delete_outline", l10n.projectDelete(), kRed,
                                      [this, id] { deleteProject(id); }),
                    false, false);
  }
  if (projects.empty()) {
    auto* empty = new Gtk::Label(l10n.projectEmpty());
    empty->get_style_context()->add_class("dim-label");
    empty->set_margin_top(12);
    empty->set_margin_bottom(12);
    rows_.pack_start(*empty, false, false);
  }
  // New widgets stay hidden until they are shown, and the constructor's show_all() does not cover
  // rows made by later rebuilds.
  rows_.show_all();
}

// Without an overlay around the view the message is dropped.
void ProjectPickerView::showError(const std::string& message) {
  if (AppOverlay* overlay = AppOverlay::of(*this))
    overlay->snackBars().show(SnackBar{.text = message});
}

// The prompt shared by creating and renaming. onName runs only while the view is alive, so the
// callbacks passed in can use this without a check of their own.
void ProjectPickerView::askName(const std::string& title, const std::string& initial,
                                std::function<void(std::string)> onName) {
  TextPromptParams prompt;
  prompt.title = title;
  prompt.hint = services_.catalog.l10n().projectNameHint();
  prompt.initialValue = initial;
  prompt.tabTheme = params_.tabTheme;
  showTextPromptDialog(
      *this, std::move(prompt), services_.catalog,
      [watch = alive_.watch(), onName = std::move(onName)](std::optional<std::string> name) {
        // Blank counts as cancelled.
        if (watch.alive() && name && !name->empty()) onName(*name);
      });
}

void ProjectPickerView::createProject() {
  askName(services_.catalog.l10n().projectAdd(), "", [this](std::string name) {
    // When the provider throws a StateError, select() is not reached, so the earlier choice stays.
    try {
      auto project = services_.projects.createProject(name);
      select(project->id);
    } catch (const StateError&) {
      showError(services_.catalog.l10n().projectNameExists());
    }
  });
}

// Looks the project up twice: once for the name to prefill, and again when the prompt answers,
// since the project may have been deleted in between. The id is copied into the callback because a
// rebuild destroys the button that supplied the reference.
void ProjectPickerView::editProject(const std::string& id) {
  auto project = services_.projects.projectById(id);
  if (!project) return;
  askName(services_.catalog.l10n().projectEdit(), project->name, [this, id](std::string name) {
    auto current = services_.projects.projectById(id);
    if (!current) return;
    try {
      services_.projects.updateProject(current, name);
    } catch (const StateError&) {
      showError(services_.catalog.l10n().projectNameExists());
    }
  });
}

void ProjectPickerView::deleteProject(const std::string& id) {
  const AppLocalizations& l10n = services_.catalog.l10n();
  showConfirmDialog(*this,
                    ConfirmDialogParams{.title = l10n.projectDelete(),
                                        .message = l10n.projectDeleteConfirm(),
                                        .cancelLabel = l10n.dialogCancel(),
                                        .confirmLabel = l10n.dialogOk(),
                                        .tabTheme = params_.tabTheme},
                    [this, id, watch = alive_.watch()](std::optional<bool> yes) {
                      // A dismissed dialog (nullopt) and a refusal (false) both end here.
                      if (!watch.alive() || yes != true) return;
                      // Captured apart from the view, because the clearers may finish after the
                      // picker has closed and the project is still deleted then. The view itself
                      // is touched only behind the watch.
                      ProjectsProvider& projects = services_.projects;
                      // The references go first, so that no item is left pointing at a missing
                      // project.
                      clearProjectReferencesEverywhere(services_.clearers, id,
                                                       [&projects, id, this, watch] {
                                                         projects.deleteProject(id);
                                                         // If the provider's change listener has already run,
                                                         // rebuild() has reset selected_, the comparison
                                                         // fails and no second redraw is needed.
                                                         if (watch.alive() && selected_ == id)
                                                           select(std::nullopt);
                                                       });
                    });
}

std::shared_ptr<DialogHandle<ProjectSelectionResult>> showProjectPickerDialog(
    Gtk::Widget& context, ProjectPickerParams params, ProjectPickerServices services,
    DialogCallback<ProjectSelectionResult> onResult) {
  // Read once at opening. A height of 900 gives the list 900 * 0.75 - 140 = 535 pixels and the
  // fallback of 640 gives 340. A height of 300 gives 85, which setMaxListHeight raises to 120.
  const int screenHeight = context.get_toplevel() ? context.get_toplevel()->get_height() : 640;
  return showAppDialog<ProjectSelectionResult>(
      context,
      [params = std::move(params), services = std::move(services),
       screenHeight](DialogHandle<ProjectSelectionResult>& handle) -> Gtk::Widget* {
        auto* view = Gtk::manage(new ProjectPickerView(handle, params, services));
        // Three quarters of the screen for the whole dialog; header and buttons take about 140.
        view->setMaxListHeight(static_cast<int>(screenHeight * 0.75) - 140);
        AppDialogParams dialog;
        dialog.child = view;
        dialog.tabTheme = params.tabTheme;
        dialog.insetPadding = AppDialogStyle::Insets{32, 24, 32, 24};
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      std::move(onResult));
}

}  // namespace quorvel::ui
