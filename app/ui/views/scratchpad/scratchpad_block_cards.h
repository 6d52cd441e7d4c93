#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/scratchpad.h"
#include "app/services/local_file.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

// Replaces the selection with `text`, or appends it when nothing is selected; the caret follows.
void insertOverSelectionOrAtEnd(Gtk::TextView& field, const std::string& text);

// What every card of a page is given: the texts, the module's colours and its delete action.
struct ScratchpadCardContext {
  const CatalogHolder& catalog;
  const TabTheme* tabTheme = nullptr;
  std::function<void()> onDelete = {};
};

// A card on the paper: a rounded panel with a header row (icon, title, actions) over its body.
class ScratchpadCard : public Gtk::EventBox {
 public:
  ScratchpadCard(ScratchpadCardContext context, const char* icon, ScratchpadBlockType type);
  Gtk::Button& deleteButton() { return delete_; }
  const std::string& blockId() const { return blockId_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  // A borderless icon button named by its tooltip, placed before the delete button.
  Gtk::Button& addHeaderButton(const char* icon, CatalogText tooltip, std::function<void()> run);
  virtual void deleting() {}

  ScratchpadCardContext context_;
  std::string blockId_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 4};
  AppIcon icon_;
  Gtk::Label title_;
  Gtk::Button delete_;
  AliveToken alive_;
};

// A text block: its field saves the whole text 350 ms after the last change and at once when it
// loses the focus. A new value of the block replaces the text only while the field is unfocused.
class ScratchpadTextCard : public ScratchpadCard {
 public:
  static constexpr std::chrono::milliseconds kSaveDelay{350};
  using TextChanged = std::function<void(const std::string& text)>;

  ScratchpadTextCard(ScratchpadCardContext context, const ScratchpadBlock& block,
                     TextChanged onChanged);
  // Typing of the last moments is written rather than lost when the card goes.
  ~ScratchpadTextCard() override;

  void setBlock(const ScratchpadBlock& block);
  Gtk::TextView& field() { return field_; }
  std::string text() const;
  bool savePending() const { return pending_.isActive(); }
  // The emoji replaces the selection, else goes to the end; the caret follows it.
  void insertEmoji(const std::string& emoji);
  Gtk::Button& emojiButton() { return *emoji_; }

 protected:
  void deleting() override { pending_.cancel(); }

 private:
  void changed();
  void setText(const std::string& text);

  TextChanged onChanged_;
  Gtk::TextView field_;
  Gtk::Button* emoji_ = nullptr;
  Timer pending_;
  std::string pendingText_;
  bool settingText_ = false;
};

// A picture filling a 1.6 : 1 area, cropped, with rounded corners.
class ScratchpadPicture : public Gtk::DrawingArea {
 public:
  static constexpr double kRatio = 1.6;
  void setPixbuf(Glib::RefPtr<Gdk::Pixbuf> pixbuf);
  bool hasPixbuf() const { return static_cast<bool>(pixbuf_); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

// The picture of an image block at 1.6 : 1, or the missing-file placeholder.
class ScratchpadImageCard : public ScratchpadCard {
 public:
  using Resolve = std::function<std::optional<LocalFile>(const ScratchpadBlock&)>;
  using Open = std::function<Task<void>(ScratchpadBlock)>;

  ScratchpadImageCard(ScratchpadCardContext context, const ScratchpadBlock& block,
                      Resolve resolveFile, Open open);
  void setBlock(const ScratchpadBlock& block);
  Gtk::Button& openButton() { return *open_; }
  bool showsPicture() const { return stack_.get_visible_child_name() == "picture"; }
  bool decoding() const { return decoding_; }

 private:
  void resolve();
  void decode(std::string path);
  void openFile();

  ScratchpadBlock block_;
  Resolve resolve_;
  Open onOpen_;
  std::optional<LocalFile> file_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  Gtk::Button* open_ = nullptr;
  Gtk::Stack stack_;
  ScratchpadPicture picture_;
  Gtk::Label name_;
  bool decoding_ = false;
  int decodeRun_ = 0;
};

// An audio, video or file block: a tinted tile with its icon, the title, the file name and the
// type and size.
class ScratchpadFileCard : public ScratchpadCard {
 public:
  ScratchpadFileCard(ScratchpadCardContext context, const ScratchpadBlock& block,
                     std::function<void(const ScratchpadBlock&)> open);
  void setBlock(const ScratchpadBlock& block);
  Gtk::Label& subtitle() { return subtitle_; }

 private:
  ScratchpadBlock block_;
  Gtk::Label name_;
  Gtk::Label subtitle_;
};

}  // namespace quorvel::ui
