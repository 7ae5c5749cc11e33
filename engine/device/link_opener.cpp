/*
 * Records each requested address on the current engine and, when a system opener is selected,
 * hands it to an external program. LinkOpener::open calls SystemOpener::run, which forks, execs,
 * learns through a pipe whether the exec worked and keeps the child's pid. Finished children are
 * reaped without blocking on the next run and on destruction; waitAll blocks for them instead.
 */
#include "engine/device/link_opener.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::device {
namespace {
struct LinkState : System {
  std::vector<std::string> opened;
  std::unique_ptr<SystemOpener> system;
};
LinkState& state() { return Engine::current().system<LinkState>(); }
}  // namespace

SystemOpener::SystemOpener(std::vector<std::string> command) : command_(std::move(command)) {}

SystemOpener::~SystemOpener() { reapFinished(); }

bool SystemOpener::run(std::string_view address) {
  reapFinished();
  if (command_.empty()) {
    log::error("device: no program set to open ", address);
    return false;
  }
  if (address.starts_with('-')) {
    // The opener would take it for one of its options.
    log::error("device: not opening ", address, ": an address may not start with '-'");
    return false;
  }
  // Everything the child needs is built before fork: between fork and exec only
  // async-signal-safe calls are allowed.
  std::vector<std::string> args = command_;
  args.emplace_back(address);
  // These pointers aim into the strings of args, so args must not change once the loop has run.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int error = errno;
    log::error("device: could not run ", command_.front(), " (", std::strerror(error), ")");
    return false;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    // Keep the opener off the game's input and transcript.
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      // open returns 0, 1 or 2 if that descriptor was closed; only a spare one above them may be
      // closed here.
      if (null > STDERR_FILENO) ::close(null);
    }
    ::execvp(argv[0], argv.data());
    int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  int forkError = pid < 0 ? errno : 0;
  ::close(report[1]);
  int execError = 0;
  ssize_t n = 0;
  if (pid > 0) {
    // With the parent's write end closed, a successful exec shows as end of file (n is 0), while a
    // failed one delivers a whole errno.
    do n = ::read(report[0], &execError, sizeof execError);
    while (n < 0 && errno == EINTR);
  }
  ::close(report[0]);
  if (pid < 0 || n == static_cast<ssize_t>(sizeof execError)) {
    // The child exits right after reporting, so this wait is short and leaves no zombie.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    log::error("device: could not run ", command_.front(), " (",
               std::strerror(pid < 0 ? forkError : execError), ")");
    return false;
  }
  children_.push_back(pid);
  return true;
}

void SystemOpener::waitAll() {
  for (pid_t pid : children_)
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  children_.clear();
}

void SystemOpener::reapFinished() {
  // waitpid gives 0 for a child still running, which stays listed; a reaped pid or an error drops
  // the entry.
  std::erase_if(children_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

void LinkOpener::open(std::string_view address) {
  LinkState& s = state();
  // Recorded before the program starts, so opened() also lists addresses that run refuses.
  s.opened.emplace_back(address);
  log::info("device: open link ", address);
  if (s.system) s.system->run(address);
}

const std::vector<std::string>& LinkOpener::opened() { return state().opened; }

void LinkOpener::useSystemOpener(std::vector<std::string> command) {
  state().system = std::make_unique<SystemOpener>(std::move(command));
}

SystemOpener* LinkOpener::systemOpener() { return state().system.get(); }

}  // namespace engine::device
