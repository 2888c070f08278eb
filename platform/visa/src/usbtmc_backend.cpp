/*
 * Opens the character node of a USB test device and moves whole messages through blocking read()
 * and write() calls. The open function picks the device from the sysfs list, opens its node and
 * hands the descriptor to the backend, which closes it when destroyed. Nothing here polls, so a
 * transfer first passes what is left of its deadline to the driver as the driver's own time-out.
 * Failures leave as a VisaError whose code is chosen from errno.
 */
#include "usbtmc_backend.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "device_access.h"
#include "fd_io.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

class UsbtmcBackend final : public Backend {
 public:
  explicit UsbtmcBackend(int fd) : fd_(fd) {}
  ~UsbtmcBackend() override { CloseFd(fd_); }

  void Write(std::string_view data, const Deadline& deadline) override {
    SetDriverTimeout(deadline);
    for (;;) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n >= 0 && static_cast<std::size_t>(n) == data.size()) return;
      if (n < 0 && errno == EINTR) continue;
      FailFromErrno();
    }
  }

  ReadResult ReadSome(std::span<char> buffer, const Deadline& deadline) override {
    // The driver blocks in read() with its own time-out (at least 100 ms);
    // give it what is left.
    SetDriverTimeout(deadline);
    for (;;) {
      ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      // A read that fills the buffer is not reported as the end: of 1024 bytes asked for, 1000 end
      // the message and 1024 do not.
      if (n > 0) return {static_cast<std::size_t>(n), static_cast<std::size_t>(n) < buffer.size()};
      if (n == 0) return {0, true};
      if (errno == EINTR) continue;
      FailFromErrno();
    }
  }

 private:
  void SetDriverTimeout(const Deadline& deadline) {
    if (deadline.Passed()) Fail(E_VISA_TMO);
    int ms = deadline.PollTimeout();
    // A negative value, an endless wait, becomes the largest signed 32-bit count. Short ones are
    // raised, so with 30 ms left the driver still gets 100.
    __u32 timeout = ms < 0 ? 0x7FFFFFFFu : static_cast<__u32>(std::max(ms, 100));
    // Most transfers start with the whole session time-out ahead: the one
    // set for the last is still right, give or take a few milliseconds.
    if (driver_timeout_ && timeout <= *driver_timeout_ && *driver_timeout_ - timeout <= kTimeoutSlackMs) return;
    // Remembered only on success, so after a refusal the next transfer tries again.
    if (::ioctl(fd_, USBTMC_IOCTL_SET_TIMEOUT, &timeout) == 0) driver_timeout_ = timeout;
  }

  // With 2000 set, 1990 keeps it, while 1989 or 2001 sets the driver anew.
  static constexpr __u32 kTimeoutSlackMs = 10;
  std::optional<__u32> driver_timeout_;

  [[noreturn]] static void FailFromErrno() {
    if (errno == ETIMEDOUT) Fail(E_VISA_TMO);
    if (errno == ENODEV || errno == ESHUTDOWN || errno == EPIPE) Fail(E_VISA_CONN_LOST);
    Fail(E_VISA_IO);
  }

  int fd_;
};

}  // namespace

std::unique_ptr<Backend> OpenUsbtmcBackend(const ResourceAddress& address, const SystemRoots& roots) {
  auto device = MatchUsbtmc(address, FindUsbtmcDevices(roots));
  if (!device)
    Fail(E_VISA_RSRC_NFOUND,
         "no such device: no usbtmc device, or more than one, answers to these ids and serial number "
         "(FindRsrc lists a name for each connected device)");
  int fd = ::open(device->node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the message may change errno.
    const int error = errno;
    Fail(error == ENOENT || error == ENODEV ? E_VISA_RSRC_NFOUND : E_VISA_RSRC_BUSY,
         DeviceOpenCause(device->node.string(), error, DeviceClass::kUsbtmc));
  }
  return std::make_unique<UsbtmcBackend>(fd);
}

}  // namespace vek::visa
