#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "object_lifetime.h"
#include "object_names.h"
#include "sys/shared_memory.h"
#include "sys/state.h"

namespace vek::sys {

struct SharedSection::Impl {
  std::string object_name;
  detail::ObjectLifetime lifetime;
};

namespace {

constexpr const char* kKind = "m";

// Makes a fresh zero-filled object; a stale one of a dead holder goes first.
int CreateFresh(const std::string& name, std::size_t size) {
  shm_unlink(name.c_str());
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    int saved = errno;
    close(fd);
    shm_unlink(name.c_str());
    errno = saved;
    return -1;
  }
  return fd;
}

// Opens the object of live holders; it must be at least `size` bytes, as a
// view larger than an existing mapping cannot be made on Windows either.
int OpenExisting(const std::string& name, std::size_t size, bool* created) {
  int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT) {
    // Removed behind our back (not by a holder): start a new one.
    *created = true;
    return CreateFresh(name, size);
  }
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < size) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

SharedSection::SharedSection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SharedSection::~SharedSection() {
  if (data_) munmap(data_, size_);
  ReleaseName();
}

void SharedSection::ReleaseName() {
  if (name_released_) return;
  name_released_ = true;
  const std::string& name = impl_->object_name;
  impl_->lifetime.Release([&name] { shm_unlink(name.c_str()); });
}

std::unique_ptr<SharedSection> SharedSection::CreateOrOpen(std::string_view name, std::size_t size,
                                                           bool* created) {
  return CreateOrOpen(name, size, nullptr, created);
}

std::unique_ptr<SharedSection> SharedSection::CreateOrOpen(std::string_view name, std::size_t size,
                                                           const std::function<void(void*)>& initialize,
                                                           bool* created) {
  if (created) *created = false;
  if (size == 0) {
    errno = EINVAL;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  const detail::StateNamespace& space = detail::CurrentNamespace();
  impl->object_name = detail::PosixObjectName(kKind, name, NAME_MAX, space.token);
  bool alone = false;
  int fd = -1;
  if (!impl->lifetime.Enter(space.lock_dir, impl->object_name, &alone, &fd)) return nullptr;

  bool made = alone;
  if (!alone) {
    fd = OpenExisting(impl->object_name, size, &made);
  } else if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int saved = errno;
    close(fd);
    fd = -1;
    errno = saved;
  }
  void* data = MAP_FAILED;
  if (fd >= 0) data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data != MAP_FAILED && made && initialize) initialize(data);  // inside the gate: nobody else sees it yet
  if (data == MAP_FAILED || !impl->lifetime.Hold(made)) {
    int saved = errno;
    if (data != MAP_FAILED) munmap(data, size);
    if (fd >= 0) close(fd);
    if (made) shm_unlink(impl->object_name.c_str());  // a failed creation leaves nothing
    impl->lifetime.Abandon();
    errno = saved;
    return nullptr;
  }
  close(fd);  // the mapping keeps the object
  std::unique_ptr<SharedSection> section(new SharedSection(std::move(impl)));
  section->data_ = data;
  section->size_ = size;
  if (created) *created = made;
  return section;
}

}  // namespace vek::sys
