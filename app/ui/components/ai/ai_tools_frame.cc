#include "app/ui/components/ai/ai_tools_frame.h"

#include <algorithm>

#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {
namespace {

constexpr color::Argb kAccentBlue = 0xFF2196F3;

}  // namespace

AiToolsFrame::AiToolsFrame(Texts texts, double sparkleSize, std::vector<Tool> tools,
                           std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  auto* sparkle = Gtk::manage(new AppIcon("auto_awesome", sparkleSize, kAccentBlue));
  title_.set_text(texts.title);
  title_.set_xalign(0);
  title_.get_style_context()->add_class("title");
  close_.add(*Gtk::manage(new AppIcon("close", 20)));
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_tooltip_text(texts.close);
  close_.get_accessible()->set_name(texts.close);
  close_.signal_clicked().connect(std::move(onClose));
  header_.set_border_width(16);
  header_.pack_start(*sparkle, Gtk::PACK_SHRINK);
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  header_.pack_start(close_, Gtk::PACK_SHRINK);
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);

  for (size_t i = 0; i < tools.size(); ++i) {
    Tool& tool = tools[i];
    if (i > 0) {
      auto* divider = Gtk::manage(new Gtk::Separator());
      divider->set_margin_start(56);
      tools_.pack_start(*divider, Gtk::PACK_SHRINK);
    }
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
    row->set_border_width(12);
    row->pack_start(*Gtk::manage(new AppIcon(tool.icon, 24, kAccentBlue)), Gtk::PACK_SHRINK);
    auto* labels = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* title = Gtk::manage(new Gtk::Label());
    title->set_markup("<span weight=\"500\">" + Glib::Markup::escape_text(tool.title) + "</span>");
    title->set_xalign(0);
    auto* description = Gtk::manage(new Gtk::Label(tool.description));
    description->set_xalign(0);
    description->set_line_wrap(true);
    description->set_max_width_chars(48);
    description->get_style_context()->add_class("dim-label");
    labels->pack_start(*title, Gtk::PACK_SHRINK);
    labels->pack_start(*description, Gtk::PACK_SHRINK);
    row->pack_start(*labels, Gtk::PACK_EXPAND_WIDGET);
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_relief(Gtk::RELIEF_NONE);
    button->add(*row);
    button->get_accessible()->set_name(tool.title);
    button->signal_clicked().connect(std::move(tool.run));
    toolButtons_.push_back(button);
    tools_.pack_start(*button, Gtk::PACK_SHRINK);
  }

  workingLabel_.set_text(texts.working);
  working_.set_border_width(32);
  working_.set_valign(Gtk::ALIGN_CENTER);
  working_.pack_start(spinner_, Gtk::PACK_SHRINK);
  working_.pack_start(workingLabel_, Gtk::PACK_SHRINK);
  body_.add(tools_, "tools");
  body_.add(working_, "working");
  body_.set_homogeneous(false);
  body_.set_vhomogeneous(false);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  body_.set_visible_child("tools");
}

void AiToolsFrame::setBusy(bool busy) {
  busy_ = busy;
  close_.set_sensitive(!busy);
  if (busy) {
    spinner_.start();
    body_.set_visible_child("working");
  } else {
    spinner_.stop();
    body_.set_visible_child("tools");
  }
}

MaxWidthBox::MaxWidthBox(Gtk::Widget& child, int maxWidth) : maxWidth_(maxWidth) {
  pack_start(child);
}

void MaxWidthBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, std::min(natural, maxWidth_));
}

}  // namespace quorvel::ui
