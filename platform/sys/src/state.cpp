#include "sys/state.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "object_names.h"

namespace vek::sys {
namespace {

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

std::filesystem::path HomeDir() {
  if (const char* home = NonEmptyEnv("HOME")) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return std::filesystem::temp_directory_path();
}

// Creates `dir` and missing parents; the last level gets mode 0700 because it
// holds the user's registry and shared-object locks. An existing directory is
// left as it is. Returns why `dir` is not a directory afterwards; the first
// level that cannot be made tells it.
std::error_code EnsurePrivateDir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return ec;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  if (!std::filesystem::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  return ec;
}

// The state directory's path, nothing created.
std::filesystem::path StateDirPath() {
  std::filesystem::path dir;
  if (const char* explicit_dir = NonEmptyEnv(kStateDirVariable)) {
    dir = explicit_dir;
  } else if (const char* xdg = NonEmptyEnv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
    // Relative XDG paths are invalid and must be ignored.
    dir = std::filesystem::path(xdg) / "quelmor";
  } else {
    dir = HomeDir() / ".local" / "state" / "quelmor";
  }
  return dir;
}

}  // namespace

std::filesystem::path StateDir() {
  std::filesystem::path dir = StateDirPath();
  EnsurePrivateDir(dir);
  return dir;
}

std::string StateDirProblem() {
  const std::filesystem::path dir = StateDirPath();
  const std::error_code ec = EnsurePrivateDir(dir);
  if (!ec) return {};
  return "the state directory " + dir.string() + " cannot be made: " + std::strerror(ec.value());
}

std::filesystem::path StatePath(std::string_view relative) {
  std::filesystem::path path = StateDir() / std::filesystem::path(relative);
  if (path.has_parent_path()) EnsurePrivateDir(path.parent_path());
  return path;
}

std::filesystem::path RegistryHivePath(std::string_view hive) {
  std::string relative = "registry/";
  relative.append(hive);
  relative.append(".db");
  return StatePath(relative);
}

std::filesystem::path ConfigStorePath() { return StatePath("ivi/IviConfigurationStore.xml"); }

std::filesystem::path VisaAliasPath() { return StatePath("visa/aliases.conf"); }

std::filesystem::path LockDir() {
  std::filesystem::path dir = StateDir() / "locks";
  EnsurePrivateDir(dir);
  return dir;
}

std::string NamespaceToken() {
  std::error_code ec;
  std::filesystem::path dir = StateDir();
  std::filesystem::path canonical = std::filesystem::weakly_canonical(dir, ec);
  if (ec) canonical = std::filesystem::absolute(dir, ec);
  return detail::HexToken(detail::Fnv1a64(canonical.native()), 12);
}

}  // namespace vek::sys
