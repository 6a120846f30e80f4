// Menu and tray hosts for a backend that draws neither: menus are kept
// (window_menu() tells the menu bar) and tray icons are kept (tray|get_all
// lists them), but nothing is shown. No OS calls.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/framework/modules/menu_module.h"
#include "platform/framework/modules/tray_module.h"

namespace fw::modules {

class UndrawnMenuHost final : public MenuHost {
 public:
  // `popup_refusal`: the error text of a popup request.
  explicit UndrawnMenuHost(std::string popup_refusal) : popup_refusal_(std::move(popup_refusal)) {}
  base::Status set_window_menu(const AppHandle&, const std::string&, std::shared_ptr<MenuNode>) override {
    return {};
  }
  base::Status popup(const AppHandle&, const std::string&, std::shared_ptr<MenuNode>,
                     std::optional<PhysicalPoint>) override {
    return base::Error(popup_refusal_);
  }
  void menus_changed(const AppHandle&) override {}

 private:
  std::string popup_refusal_;
};

class UndrawnTrayHost final : public TrayHost {
 public:
  base::Status show(const AppHandle&, const std::shared_ptr<TrayIcon>&) override { return {}; }
  base::Status update(const AppHandle&, const std::shared_ptr<TrayIcon>&) override { return {}; }
  void remove(const AppHandle&, const std::shared_ptr<TrayIcon>&) override {}
  std::optional<TrayRect> rect(const AppHandle&, const std::shared_ptr<TrayIcon>&) override { return std::nullopt; }
};

}  // namespace fw::modules
