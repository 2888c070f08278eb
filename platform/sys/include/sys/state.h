#pragma once
// Where all persistent and shared state lives. One environment variable,
// VEK_STATE_DIR, moves everything (registry hives, configuration store, VISA
// alias file, locks, shared-memory namespace); tests point it at a temporary
// directory. Without it: $XDG_STATE_HOME/quelmor, else ~/.local/state/quelmor.
#include <filesystem>
#include <string>
#include <string_view>

namespace vek::sys {

inline constexpr const char* kStateDirVariable = "VEK_STATE_DIR";

// The state directory, created on first use (mode 0700). Read from the
// environment on every call so a test may switch it.
std::filesystem::path StateDir();

// Empty when the state directory exists or could be made; otherwise
// "the state directory <dir> cannot be made: <reason>", for a tool to say
// before anything it then cannot find is reported as missing.
std::string StateDirProblem();

// StateDir()/relative, with its parent directories created.
std::filesystem::path StatePath(std::string_view relative);

// Fixed locations inside the state directory.
std::filesystem::path RegistryHivePath(std::string_view hive);   // registry/<hive>.db
std::filesystem::path ConfigStorePath();                          // ivi/IviConfigurationStore.xml
std::filesystem::path VisaAliasPath();                            // visa/aliases.conf
std::filesystem::path LockDir();                                  // locks/

// A short token, stable for one state directory, that prefixes every POSIX
// shared-memory and semaphore name so two state directories never share.
std::string NamespaceToken();

}  // namespace vek::sys
