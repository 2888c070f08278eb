/*
 * Builds the text for a failed driver creation: an unregistered class is reported as such, while
 * another failure also gives its code in hex.
 */
#include "creation_failure.h"

#include "sys/state.h"
#include "text/number_text.h"

namespace quvek {

std::string DriverCreationFailure(HRESULT hr) {
  std::string directory;
  try {
    directory = vek::sys::StateDir().string();
  } catch (...) {
    // Finding the directory may itself throw; the message then names the variable instead of a
    // path.
    directory = std::string("named by ") + vek::sys::kStateDirVariable;
  }
  const std::string how =
      "register it with vek-register (installed) or make run (source tree), as the same user and with the same " +
      std::string(vek::sys::kStateDirVariable) + " as this program";
  if (hr == REGDB_E_CLASSNOTREG)
    return "The instrument driver QuelmorVek is not registered in the state directory " + directory +
           ", so it cannot be created; " + how + ".";
  std::string code;
  // E_FAIL, -2147467259 as a signed number, gives 80004005.
  vek::text::AppendHex(code, static_cast<std::uint32_t>(hr), 8, true);
  return "The instrument driver QuelmorVek registered in the state directory " + directory +
         " could not be created (error 0x" + code + "); " + how + ".";
}

}  // namespace quvek
