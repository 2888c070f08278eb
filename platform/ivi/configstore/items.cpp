/*
 * Reads the four properties that tell published APIs apart, for the duplicate check in
 * SameIdentity.
 */
#include "items.h"

namespace vek::ivi {

ApiIdentity IdentityOf(IIviPublishedAPI* api) {
  ApiIdentity id;
  vek::com::Bstr text;
  // A failing accessor throws here instead of leaving a default in id, so a half-read identity is
  // never compared.
  vek::com::ThrowIfFailed<ConfigError>(api->get_Name(text.GetAddressOf()), u"Reading the name of a published API");
  id.name = text.Str();
  vek::com::ThrowIfFailed<ConfigError>(api->get_MajorVersion(&id.major), u"Reading the version of a published API");
  vek::com::ThrowIfFailed<ConfigError>(api->get_MinorVersion(&id.minor), u"Reading the version of a published API");
  vek::com::ThrowIfFailed<ConfigError>(api->get_Type(text.GetAddressOf()), u"Reading the type of a published API");
  id.type = text.Str();
  return id;
}

}  // namespace vek::ivi
