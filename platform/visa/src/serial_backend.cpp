#include "serial_backend.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "device_access.h"
#include "fd_io.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

struct BaudEntry {
  LONG rate;
  speed_t code;
};

constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> BaudCode(LONG rate) {
  for (const auto& e : kBaudRates)
    if (e.rate == rate) return e.code;
  return std::nullopt;
}

std::optional<tcflag_t> DataBitsFlag(SHORT bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    case 8: return CS8;
    default: return std::nullopt;
  }
}

constexpr tcflag_t kLineFlags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;

class SerialBackend final : public Backend {
 public:
  explicit SerialBackend(int fd) : fd_(fd) {}
  ~SerialBackend() override { CloseFd(fd_); }

  void Write(std::string_view data, const Deadline& deadline) override {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // Output held back (XOFF, a full queue): wait within the time-out.
        Wait(POLLOUT, deadline);
        continue;
      }
      FailFromErrno();
    }
  }

  ReadResult ReadSome(std::span<char> buffer, const Deadline& deadline) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n > 0) return {static_cast<std::size_t>(n), false};
      if (n == 0) Fail(E_VISA_CONN_LOST);  // hang-up: the other end is gone
      if (errno == EINTR) continue;
      if (errno != EAGAIN) FailFromErrno();
      Wait(POLLIN, deadline);
    }
  }

  // A query's reply is rarely there the moment the query is written: wait
  // first instead of trying a read that would find nothing. The wait is
  // poll's, on this session's own deadline: the line's VMIN/VTIME are shared
  // by every descriptor on it, so a wait kept there would be whatever
  // session set them last.
  ReadResult ReadStart(std::span<char> buffer, const Deadline& deadline) override {
    if (!deadline.Passed()) Wait(POLLIN, deadline);
    return ReadSome(buffer, deadline);
  }

  bool IsSerial() const override { return true; }

  void ApplySerial(const SerialSettings& s) override {
    termios before{};
    if (::tcgetattr(fd_, &before) != 0) Fail(E_VISA_IO);
    auto speed = BaudCode(s.baud_rate);
    auto bits = DataBitsFlag(s.data_bits);
    if (!speed || !bits) Fail(E_VISA_NSUP_ATTR_STATE);
    termios t = before;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, *speed);
    ::cfsetospeed(&t, *speed);
    t.c_cflag &= ~kLineFlags;
    t.c_cflag |= *bits | CREAD | CLOCAL;
    if (s.stop_bits == ASRL_STOP_TWO) t.c_cflag |= CSTOPB;
    switch (s.parity) {
      case ASRL_PAR_NONE: break;
      case ASRL_PAR_ODD: t.c_cflag |= PARENB | PARODD; break;
      case ASRL_PAR_EVEN: t.c_cflag |= PARENB; break;
      case ASRL_PAR_MARK: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
      case ASRL_PAR_SPACE: t.c_cflag |= PARENB | CMSPAR; break;
    }
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (s.flow_control & ASRL_FLOW_XON_XOFF) t.c_iflag |= IXON | IXOFF;
    if (s.flow_control & ASRL_FLOW_RTS_CTS) t.c_cflag |= CRTSCTS;
    SetWaitFields(t);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
      if (errno != EINVAL) Fail(E_VISA_IO);
      Fail(E_VISA_NSUP_ATTR_STATE);
    }
    // tcsetattr succeeds when any part applies; a line that cannot take a
    // value (a pseudo-terminal has no parity) keeps its old settings.
    termios after{};
    if (::tcgetattr(fd_, &after) != 0) Fail(E_VISA_IO);
    if ((after.c_cflag & kLineFlags) != (t.c_cflag & kLineFlags) ||
        (after.c_iflag & (IXON | IXOFF)) != (t.c_iflag & (IXON | IXOFF)) ||
        ::cfgetospeed(&after) != *speed) {
      ::tcsetattr(fd_, TCSANOW, &before);
      Fail(E_VISA_NSUP_ATTR_STATE);
    }
  }

  bool InputReady() override {
    int pending = 0;
    return ::ioctl(fd_, FIONREAD, &pending) == 0 && pending > 0;
  }
  void DiscardInput() override { ::tcflush(fd_, TCIFLUSH); }
  void DiscardOutput() override { ::tcflush(fd_, TCOFLUSH); }

  void DrainOutput(const Deadline& deadline) override {
    // tcdrain() could wait for ever behind XOFF; poll the queue instead.
    for (;;) {
      int queued = 0;
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
      if (deadline.Passed()) Fail(E_VISA_TMO);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  // VMIN 0 with VTIME not 0: a read of an empty line on the non-blocking
  // descriptor answers EAGAIN, so a read of 0 bytes can only mean a hang-up
  // (with VTIME 0 the kernel would answer 0 for an empty line as well).
  static void SetWaitFields(termios& t) {
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 1;
  }

  void Wait(short events, const Deadline& deadline) {
    switch (WaitFor(fd_, events, deadline)) {
      case WaitResult::kReady: return;
      case WaitResult::kTimedOut: Fail(E_VISA_TMO);
      case WaitResult::kHangUp: Fail(E_VISA_CONN_LOST);
      case WaitResult::kError: Fail(E_VISA_IO);
    }
  }

  [[noreturn]] static void FailFromErrno() {
    // EIO is what a terminal answers once its other end has hung up.
    if (errno == EIO || errno == ENXIO || errno == ENODEV) Fail(E_VISA_CONN_LOST);
    Fail(E_VISA_IO);
  }

  int fd_;
};

}  // namespace

bool IsTerminalDevicePath(std::string_view path) {
  for (std::string_view prefix : {"/dev/tty", "/dev/pts/", "/dev/rfcomm"})
    if (path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix) return true;
  return false;
}

bool SerialSettingsSupported(const SerialSettings& s) {
  if (!BaudCode(s.baud_rate) || !DataBitsFlag(s.data_bits)) return false;
  if (s.stop_bits != ASRL_STOP_ONE && s.stop_bits != ASRL_STOP_TWO) return false;
  if (s.parity < ASRL_PAR_NONE || s.parity > ASRL_PAR_SPACE) return false;
  return (s.flow_control & ~(ASRL_FLOW_XON_XOFF | ASRL_FLOW_RTS_CTS)) == 0;
}

std::unique_ptr<Backend> OpenSerialBackend(const ResourceAddress& address, const SerialSettings& settings) {
  if (address.device.empty()) Fail(E_VISA_RSRC_NFOUND, "ASRL0 names no serial port (ASRL1 is /dev/ttyS0)");
  // Only terminal devices: opening some other device node can have effects of
  // its own, so a name leading anywhere else is not a serial resource.
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(address.device, ec);
  if (ec) Fail(E_VISA_RSRC_NFOUND, DeviceOpenCause(address.device, ENOENT, DeviceClass::kSerial));
  const std::string not_terminal =
      real.string() + " is not a terminal device (a serial resource is a ttyS, ttyUSB, ttyACM or pseudo-terminal)";
  if (!IsTerminalDevicePath(real.string())) Fail(E_VISA_RSRC_NFOUND, not_terminal);
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) Fail(E_VISA_RSRC_NFOUND, not_terminal);
  int fd = ::open(real.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    Fail(error == ENOENT || error == ENXIO || error == ENODEV ? E_VISA_RSRC_NFOUND : E_VISA_RSRC_BUSY,
         DeviceOpenCause(real.string(), error, DeviceClass::kSerial));
  }
  if (!::isatty(fd)) {
    CloseFd(fd);
    Fail(E_VISA_RSRC_NFOUND, not_terminal);
  }
  auto backend = std::make_unique<SerialBackend>(fd);
  backend->ApplySerial(settings);
  return backend;
}

}  // namespace vek::visa
