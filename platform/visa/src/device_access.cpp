/*
 * Turns the errno of a failed device open into a sentence for the user. DeviceOpenCause picks the
 * wording by error, and only the permission cases look at the node again, through OwningGroup, to
 * name the group whose membership could help.
 */
#include "device_access.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "visa_error.h"

namespace vek::visa {
namespace {

// The name of the group that owns the node, else its number; empty when the
// node cannot be looked at.
std::string OwningGroup(const std::string& node) {
  // The error being explained arrives as an argument, so this stat may overwrite errno without
  // changing the message.
  struct stat st {};
  if (::stat(node.c_str(), &st) != 0) return {};
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  // ERANGE means the entry did not fit; the buffer doubles from 4096 to 65536 bytes, and a failure
  // at that size falls back to the group number.
  while (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 65536)
    buffer.resize(buffer.size() * 2);
  if (found && found->gr_name) return found->gr_name;
  return std::to_string(st.st_gid);
}

std::string PermissionDenied(const std::string& node, DeviceClass device) {
  const std::string group = OwningGroup(node);
  std::string text = "permission denied on " + node;
  if (!group.empty()) text += " (group " + group + ")";
  // Joining root's group is never suggested; "0" is that group when it has no name entry.
  const bool useful_group = !group.empty() && group != "root" && group != "0";
  if (device == DeviceClass::kUsbtmc) {
    text += std::string(": install the udev rule ") + kUsbtmcUdevRule +
            " (see the README), then unplug and replug the instrument";
    if (useful_group) text += ", or add your user to group " + group + " (sudo usermod -aG " + group + " $USER)";
  } else if (useful_group) {
    text += ": add your user to group " + group + " (sudo usermod -aG " + group +
            " $USER) and log in again";
  } else {
    text += ": give your user read and write access to it (a udev rule, or the group that owns it)";
  }
  return text;
}

}  // namespace

std::string DeviceOpenCause(const std::string& node, int error, DeviceClass device) {
  switch (error) {
    case EACCES:
    case EPERM: return PermissionDenied(node, device);
    case ENOENT:
    case ENODEV:
    case ENXIO: return "no such device: " + node + " (unplugged, or a different number?)";
    case EBUSY: return node + " is busy: another program has it open";
    default: return "cannot open " + node + ": " + ErrnoText(error);
  }
}

}  // namespace vek::visa
