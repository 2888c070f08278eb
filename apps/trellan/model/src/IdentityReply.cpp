#include "trellan/IdentityReply.h"

namespace vek::trellan {
namespace {

constexpr std::u16string_view kMaker = u"QUELMOR,";

// One field from `at` up to (not including) `stop` or the end; empty when the
// field is empty. `at` moves to the stop character.
std::u16string TakeField(std::u16string_view text, std::size_t& at, char16_t stop) {
  const std::size_t end = std::min(text.find(stop, at), text.size());
  const std::u16string_view field = text.substr(at, end - at);
  at = end;
  return std::u16string(field.substr(0, kMaxIdentityField));
}

}  // namespace

std::optional<IDENTITYFIELDS> SplitIdentityReply(std::u16string_view reply) {
  if (reply.substr(0, kMaker.size()) != kMaker) return std::nullopt;
  std::size_t at = kMaker.size();
  IDENTITYFIELDS fields;
  fields.Model = TakeField(reply, at, u',');
  if (fields.Model.empty() || at >= reply.size()) return std::nullopt;
  ++at;  // the comma
  fields.Serial = TakeField(reply, at, u',');
  if (fields.Serial.empty() || at >= reply.size()) return std::nullopt;
  ++at;
  fields.Firmware = TakeField(reply, at, u'\n');
  if (fields.Firmware.empty()) return std::nullopt;
  return fields;
}

}  // namespace vek::trellan
