// A process has one copy of what processes share, whatever modules it loads:
// one descriptor on the state directory's gates file, one record of what it
// holds, and one clean-up of what dead processes left (which reads their
// records and never walks /dev/shm), after sessions opened through the C
// interface and through COM.
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "quelmorvek/quelmorvek.h"
#include "support/ivic_fixture.h"
#include "sys/state.h"

namespace {

std::atomic<int> g_shm_walks{0};
std::atomic<int> g_lock_dir_walks{0};
std::atomic<int> g_records_walks{0};
std::string g_lock_dir;  // set before any session opens

}  // namespace

// Every module's directory walks come here (the program's own definition
// comes first for all of them), counted, then go on to the C library's.
extern "C" DIR* opendir(const char* name) {
  using Opendir = DIR* (*)(const char*);
  static const auto next = reinterpret_cast<Opendir>(dlsym(RTLD_NEXT, "opendir"));
  if (name && std::string_view(name) == "/dev/shm") ++g_shm_walks;
  if (name && !g_lock_dir.empty()) {
    const std::filesystem::path walked = std::filesystem::path(name).lexically_normal();
    if (walked == g_lock_dir) ++g_lock_dir_walks;
    if (walked == std::filesystem::path(g_lock_dir) / "holders.d") ++g_records_walks;
  }
  return next(name);
}

namespace {

using namespace vek::test;

// Descriptors of this process open on files in `folder` whose names start
// with `prefix`.
int DescriptorsOn(const std::filesystem::path& folder, const std::string& prefix) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.parent_path() == folder && target.filename().string().rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

class OneCopyTest : public IvicTest {};

TEST_F(OneCopyTest, SessionsThroughTheCInterfaceAndComShareOneGatesFileOneRecordAndOneCleanUp) {
  const std::filesystem::path lock_dir = std::filesystem::canonical(vek::sys::LockDir());
  g_lock_dir = lock_dir.lexically_normal().string();
  const int shm_walks_before = g_shm_walks.load();

  char simulated[] = "Simulate=true";
  char resource[] = "GPIB0::3::INSTR";
  ViSession vi = 0;
  ASSERT_EQ(quvek_InitWithOptions(resource, VI_TRUE, VI_FALSE, simulated, &vi), VI_SUCCESS)
      << LastError(0).description;
  ViReal64 value = 0;
  ASSERT_EQ(quvek_GetAttributeViReal64(vi, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &value), VI_SUCCESS);
  // A session on an instrument too: the VISA library's locks and sections.
  Open();

  vek::com::ComPtr<IQuelmorVek> driver;
  ASSERT_TRUE(SUCCEEDED(vek::com::CreateInstance(CLSID_QuelmorVek, &driver)));
  ASSERT_EQ(driver->Initialize(vek::com::Bstr(u"GPIB0::4::INSTR"), VARIANT_TRUE, VARIANT_FALSE,
                               vek::com::Bstr(u"Simulate=true")),
            S_OK);

  const std::filesystem::path holders = lock_dir / "holders.d";
  EXPECT_EQ(DescriptorsOn(holders, "gates"), 1);
  EXPECT_EQ(DescriptorsOn(holders, std::to_string(getpid()) + "-"), 1);
  EXPECT_EQ(g_shm_walks.load() - shm_walks_before, 0);
  EXPECT_EQ(g_records_walks.load(), 1);
  EXPECT_EQ(g_lock_dir_walks.load(), 1);

  driver->Close();
  EXPECT_EQ(quvek_close(vi), VI_SUCCESS);
}

}  // namespace
