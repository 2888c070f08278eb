// The driver's option string (Initialize's OptionString) and its
// DriverSetup sub-options.
#include "framework/driver_session.h"
#include "fuzz_support.h"

// Parses the input as a whole option string, then looks up fixed names in it with both settings of
// caseSensitive. Results are ignored, so only a crash or hang counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = vek::fuzz::AsText(data, size);
  const bool wide = size > 0 && (data[0] & 1);
  const std::u16string text = wide ? vek::fuzz::WideFromBytes(bytes.substr(1)) : vek::fuzz::WideFromLatin1(bytes);
  DRIVER_OPTIONS options;
  (void)CDriverSession::ParseOptionString(text, options);
  std::u16string value;
  for (std::u16string_view name : {u"Model", u"Simulate", u"", u"("})
    for (bool caseSensitive : {false, true})
      (void)CDriverSession::FindDriverSetupOption(text, name, value, caseSensitive);
  // The input can also bring its own name: "a|bc" looks up "a" in "bc", which reaches names the
  // fixed list lacks.
  const std::size_t cut = text.find(u'|');
  if (cut != std::u16string::npos)
    (void)CDriverSession::FindDriverSetupOption(text.substr(cut + 1), std::u16string_view(text).substr(0, cut),
                                                value, (size & 1) != 0);
  return 0;
}
