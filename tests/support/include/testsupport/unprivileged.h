#pragma once
// What an ordinary user meets: the suite runs as root in CI, and root opens
// every device, so a refusal is shown in a child process that has become the
// user nobody.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vek::test {

// Runs body in a forked child as the user nobody (no supplementary groups)
// and returns the text body returned. Nullopt when this process is not root
// and so cannot become another user (the caller skips, saying so). The child
// ends with _exit: no test assertions belong in body.
std::optional<std::string> RunAsNobody(const std::function<std::string()>& body);

// Lets every user reach, read and write the tree under dir (a test's own
// temporary state directory, so that a child that is nobody can use it).
void OpenToEveryone(const std::filesystem::path& dir);

// A pseudo-terminal whose device only root may open, like a serial line of a
// group the user is not in.
class RootOnlyTerminal {
 public:
  RootOnlyTerminal();
  ~RootOnlyTerminal();
  RootOnlyTerminal(const RootOnlyTerminal&) = delete;
  RootOnlyTerminal& operator=(const RootOnlyTerminal&) = delete;
  bool ok() const { return slave_ >= 0; }
  // The device path, e.g. /dev/pts/7.
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace vek::test
