#pragma once
// Whole-file replacement that readers never see half done and a crash never
// spoils: the new content goes to a temporary file beside the target, reaches
// the disk, and is renamed over the target; then the folder is synced. The
// document formats and the configuration store are all written so.
//
// The temporary file is locked (sys/file_lock.h) by its writer from before it has a
// name until the rename. A writer that died leaves at most one complete,
// unlocked temporary file, which the next replacement of the same target
// removes. Where the file system offers unnamed temporary files (O_TMPFILE)
// and they can be linked, the file gets its name only once it holds
// everything; elsewhere it is named from the start.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace vek::sys {

// The file a write to path lands on: a symbolic link's target, else path.
std::filesystem::path FileWrittenThrough(const std::filesystem::path& path);

// Replaces the content of the file path names with data. A symbolic link is
// followed: the file it names is replaced and the link stays. An existing
// file keeps its permission bits; a new one gets new_mode, or when absent the
// usual bits of a new file (0666 less the umask).
//
// Refused with std::system_error (the errno of the reason; the file is then
// as it was and no temporary file stays): an existing target that is a folder
// (EISDIR) or no regular file (ENODEV), or that has no write bit at all
// (EACCES: read-only, which binds even a privileged user), a missing folder
// (ENOENT), and any call that fails before the rename. Who may replace a file
// that has a write bit is the folder's matter, as for a rename: a file shared
// in a shared folder is saved by each user in turn.
//
// Once the rename took place the content is replaced and this returns: 0, or
// the errno of a failed sync of the folder (the save is done, but might not
// survive a crash of the system).
int ReplaceFile(const std::filesystem::path& path, std::string_view data,
                std::optional<mode_t> new_mode = std::nullopt);

// Removes the temporary files of earlier replacements of target whose writer
// no longer runs. Failures are ignored: the files are only litter.
void RemoveAbandonedTemporaries(const std::filesystem::path& target);

}  // namespace vek::sys
