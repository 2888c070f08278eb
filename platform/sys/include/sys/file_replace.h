#pragma once
// Whole-file replacement that readers never see half done and a crash never
// spoils: the new content goes to a temporary file beside the target, reaches
// the disk, and is renamed over the target; then the folder is synced.
//
// The temporary file is locked (flock) by its writer from before it has a
// name until the rename. A writer that died leaves at most one complete,
// unlocked temporary file, which the next replacement of the same target
// removes. Where the file system offers unnamed temporary files (O_TMPFILE),
// the file gets its name only once it holds everything.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace vek::sys {

// Replaces target's content with data. The new file gets keep_mode's
// permission bits, or when absent the usual ones of a new file (0666 less the
// umask). Throws std::system_error with the failing call's errno; target is
// then as it was and no temporary file stays.
void ReplaceFile(const std::filesystem::path& target, std::string_view data,
                 std::optional<mode_t> keep_mode = std::nullopt);

// Removes the temporary files of earlier replacements of target whose writer
// no longer runs. Failures are ignored: the files are only litter.
void RemoveAbandonedTemporaries(const std::filesystem::path& target);

// Fault injection for tests: with VEK_TEST_SAVE_STOP set to "half" (half the
// data written) or "named" (the temporary file complete and named, not yet
// renamed), a replacement stops its own process with SIGSTOP there, so a test
// can wait for the stop and kill it at that point.
inline constexpr const char* kSaveStopVariable = "VEK_TEST_SAVE_STOP";
// With VEK_TEST_SAVE_ERROR set to an errno number, the write fails with it
// (a full disk is hard to come by in a test).
inline constexpr const char* kSaveErrorVariable = "VEK_TEST_SAVE_ERROR";

}  // namespace vek::sys
