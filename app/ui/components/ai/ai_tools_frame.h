#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/color/color_utils.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

inline constexpr color::Argb kAiToolsBlue = 0xFF2196F3;

// The body of a module's assistant tools dialog: the title row (sparkle, title, close button),
// the tools as rows of icon, title and description separated by indented dividers, and the
// working view shown instead while a tool runs (the close button is disabled then).
class AiToolsFrame : public Gtk::Box {
 public:
  struct Tool {
    const char* icon;
    std::string title;
    std::string description;
    std::function<void()> run;
  };
  struct Texts {
    std::string title;    // "AI Tools"
    std::string close;    // the close button's name
    std::string working;  // "Working…"
  };

  // The sparkle and the tools' icons wear `accent`.
  AiToolsFrame(Texts texts, double sparkleSize, std::vector<Tool> tools,
               std::function<void()> onClose, color::Argb accent = kAiToolsBlue);

  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& toolButton(size_t index) { return *toolButtons_.at(index); }

 private:
  bool busy_ = false;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label title_;
  Gtk::Button close_;
  Gtk::Stack body_;
  Gtk::Box tools_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box working_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Spinner spinner_;
  Gtk::Label workingLabel_;
  std::vector<Gtk::Button*> toolButtons_;
};

// A box whose natural width never passes `maxWidth`: a dialog that does not grow past it.
class MaxWidthBox : public Gtk::Box {
 public:
  MaxWidthBox(Gtk::Widget& child, int maxWidth);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  int maxWidth_;
};

// What a tool asks for before it runs: a goal or instructions.
struct AiPromptParams {
  std::string title;  // the dialog's title and its submit button's text
  std::string hint;   // shown in the empty field; the field's accessible name
  const TabTheme* theme = nullptr;
  // The submit button stays off, and submits nothing, while the field is blank.
  bool needsText = true;
  // Enter submits; Shift+Enter starts a new line.
  bool enterSubmits = true;
  // The field's height at first and before it scrolls; its least width (-1: the dialog's).
  int minHeight = 48;
  int maxHeight = 110;
  int minWidth = -1;
  // A widget name of the submit button, for tests to find it; none when empty.
  std::string submitName{};
};

// The prompt dialog: completes with the trimmed text, none when cancelled or dismissed.
std::shared_ptr<DialogHandle<std::string>> showAiPromptDialog(Gtk::Widget& context,
                                                              const CatalogHolder& catalog,
                                                              AiPromptParams params,
                                                              DialogCallback<std::string> onResult);

}  // namespace quorvel::ui
