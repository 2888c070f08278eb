/*
 * Points the environment at temporary folders and checks what the path functions then return,
 * create and report. Each test sets its variables through scoped objects and calls the functions
 * again, so the checks rely on the environment being read afresh on every call. The environment
 * belongs to the whole process, so the scoped objects must be destroyed in reverse order for later
 * tests to find it as it was.
 */
#include "sys/state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "testsupport/state.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one scope.
class EnvOverride {
 public:
  // The old value is copied before setenv or unsetenv runs, since either may invalidate the
  // pointer getenv returned. A null value clears the variable, while "" sets it to an empty
  // string.
  EnvOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Nested overrides of one variable unwind step by step: below, empty_xdg puts back
  // "relative/state", then relative_xdg puts back the xdg path.
  ~EnvOverride() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; literals and constants do.
  const char* name_;
  // No value means the variable was unset before, which differs from set but empty.
  std::optional<std::string> previous_;
};

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type but keeps the set-id and sticky bits, so a comparison with 0700
  // also fails if one of those is set.
  return info.st_mode & 07777;
}

TEST(SysStateDir, FollowsTheEnvironmentOnEveryCall) {
  fs::path base = vek::test::MakeTempDir("vekstate-env-");
  const std::string explicit_dir = (base / "explicit").string();
  const std::string xdg = (base / "xdg").string();
  const std::string home = (base / "home").string();
  {
    // All three variables name different folders, so the result shows which one wins; the inner
    // scope then takes away the stronger ones in turn.
    EnvOverride state("VEK_STATE_DIR", explicit_dir.c_str());
    EnvOverride xdg_home("XDG_STATE_HOME", xdg.c_str());
    EnvOverride home_dir("HOME", home.c_str());
    EXPECT_EQ(vek::sys::StateDir(), fs::path(explicit_dir));
    {
      EnvOverride no_state("VEK_STATE_DIR", nullptr);
      EXPECT_EQ(vek::sys::StateDir(), fs::path(xdg) / "quelmor");
      // A relative XDG_STATE_HOME is invalid and ignored, as is an empty one.
      EnvOverride relative_xdg("XDG_STATE_HOME", "relative/state");
      EXPECT_EQ(vek::sys::StateDir(), fs::path(home) / ".local/state/quelmor");
      EnvOverride empty_xdg("XDG_STATE_HOME", "");
      EXPECT_EQ(vek::sys::StateDir(), fs::path(home) / ".local/state/quelmor");
    }
  }
  // The test body makes none of these folders itself, so their presence shows that StateDir()
  // created them, missing parents included.
  for (const fs::path& dir :
       {fs::path(explicit_dir), fs::path(xdg) / "quelmor", fs::path(home) / ".local/state/quelmor"}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(ModeOf(dir), 0700u) << dir;
  }
  fs::remove_all(base);
}

TEST(SysStateDir, FixedLocationsLieInsideAndTheirFoldersExist) {
  vek::test::ScopedStateDir state;
  const fs::path root = state.path();
  EXPECT_EQ(vek::sys::RegistryHivePath("HKCU"), root / "registry/HKCU.db");
  EXPECT_EQ(vek::sys::RegistryHivePath("HKLM"), root / "registry/HKLM.db");
  EXPECT_EQ(vek::sys::ConfigStorePath(), root / "ivi/IviConfigurationStore.xml");
  EXPECT_EQ(vek::sys::VisaAliasPath(), root / "visa/aliases.conf");
  EXPECT_EQ(vek::sys::LockDir(), root / "locks");
  for (const char* folder : {"registry", "ivi", "visa", "locks"}) {
    EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    EXPECT_EQ(ModeOf(root / folder), 0700u) << folder;
  }
  // For a nested file path the parent folders a/b are expected to exist after the call.
  EXPECT_EQ(vek::sys::StatePath("a/b/c.txt"), root / "a/b/c.txt");
  EXPECT_TRUE(fs::is_directory(root / "a/b"));
}

TEST(SysStateDir, NamespaceTokenIsShortStableAndPerDirectory) {
  vek::test::ScopedStateDir first;
  const std::string token = vek::sys::NamespaceToken();
  EXPECT_GE(token.size(), 8u);
  EXPECT_LE(token.size(), 12u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_EQ(vek::sys::NamespaceToken(), token);

  // Another spelling of the same directory is the same namespace.
  const fs::path link = first.path().string() + "-link";
  fs::create_directory_symlink(first.path(), link);
  {
    // The spelling differs twice, by the symlink and by the trailing slash, yet the token must
    // match.
    EnvOverride through_link("VEK_STATE_DIR", (link.string() + "/").c_str());
    EXPECT_EQ(vek::sys::NamespaceToken(), token);
  }
  fs::remove(link);

  // The first directory still exists here, so the two tokens belong to two directories present at
  // once.
  vek::test::ScopedStateDir second;
  EXPECT_NE(vek::sys::NamespaceToken(), token);
}

}  // namespace

namespace {

// A state directory that cannot be made is named with the reason, so that a
// tool can say so instead of reporting what then goes missing.
TEST(SysStateDir, ADirectoryThatCannotBeMadeIsNamedWithTheReason) {
  vek::test::ScopedStateDir scoped;
  // A regular file in the way stops directory creation even for root, which a permission bit would
  // not: a path below it gives ENOTDIR, the file itself EEXIST.
  const fs::path file = scoped.path() / "a-file";
  { std::FILE* f = std::fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  struct Case {
    const char* name;
    fs::path dir;
    std::string expected;  // empty: no problem
  };
  const Case cases[] = {
      {"under a file", file / "x",
       "the state directory " + (file / "x").string() + " cannot be made: " + std::strerror(ENOTDIR)},
      {"is a file", file, "the state directory " + file.string() + " cannot be made: " + std::strerror(EEXIST)},
      {"fine", scoped.path() / "new" / "deeper", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvOverride env(vek::sys::kStateDirVariable, c.dir.c_str());
    EXPECT_EQ(vek::sys::StateDirProblem(), c.expected);
  }
}

}  // namespace
