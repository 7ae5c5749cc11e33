// Opening an address (a web page, the store's page) in the device's browser or store.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::device {

// Runs a program with the address as its last argument: fork and exec with an argument
// list, never a shell, so nothing in the address is interpreted.
class SystemOpener {
 public:
  // `command` is the program (looked up on PATH) and any arguments before the address.
  explicit SystemOpener(std::vector<std::string> command = {"xdg-open"});
  ~SystemOpener();
  SystemOpener(const SystemOpener&) = delete;
  SystemOpener& operator=(const SystemOpener&) = delete;

  // Starts the program without waiting for it; false, with an error line, when it could
  // not be started or the address starts with '-' (the program would read an option).
  bool run(std::string_view address);
  // Waits for every program started so far (tests).
  void waitAll();

 private:
  void reapFinished();

  std::vector<std::string> command_;
  std::vector<pid_t> children_;
};

// The current engine's opener: records and logs every address; runs the system opener
// too when one is selected (the desktop does; headless runs never do).
class LinkOpener {
 public:
  static void open(std::string_view address);
  // Addresses opened on the current engine, in order.
  static const std::vector<std::string>& opened();

  static void useSystemOpener(std::vector<std::string> command = {"xdg-open"});
  static SystemOpener* systemOpener();  // null unless selected
};

}  // namespace engine::device
