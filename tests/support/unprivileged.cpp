/*
 * Shows a root test what an ordinary user meets. RunAsNobody forks a child that gives up root,
 * runs the body and sends its text back through a pipe; OpenToEveryone first loosens a tree that
 * child must use, and RootOnlyTerminal offers a device it may not open.
 */
#include "testsupport/unprivileged.h"

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vek::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

void WriteAll(int fd, const std::string& text) {
  // A write may take only part of the text, so the next one starts where it stopped.
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<std::string> RunAsNobody(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return std::nullopt;
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return "fork failed";
  }
  if (child == 0) {
    ::close(out[0]);
    std::string text;
    // The user goes last: setgroups and setgid need the root rights that setuid gives up.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
      text = "could not become nobody";
    else
      text = body();
    WriteAll(out[1], text);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char chunk[1024];
  // Reads to the end before waitpid, because a child with more text than the pipe holds blocks in
  // write until it is drained.
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

void OpenToEveryone(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The iterator below does not yield dir itself.
  fs::permissions(dir, fs::perms::all, ec);
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // permissions follows links, so a link could change a file outside the tree.
    if (it->is_symlink()) continue;
    const fs::perms everyone = it->is_directory()
                                   ? fs::perms::all
                                   : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    std::error_code ignored;  // a file that went meanwhile needs nothing
    fs::permissions(it->path(), everyone, ignored);
  }
}

RootOnlyTerminal::RootOnlyTerminal() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  ::fchmod(slave_, 0600);
  path_ = name;
}

RootOnlyTerminal::~RootOnlyTerminal() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

}  // namespace vek::test
