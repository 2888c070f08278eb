// The channels Initialize makes, by model type.
#include <charconv>
#include <string>

#include "framework/frame_layout.h"
#include "framework/text.h"
#include "objects/driver_root.h"
#include "objects/input.h"
#include "objects/inputs.h"

using vek::com::ComPtr;
using vek::com::MakeObject;

namespace {

// Rebuilds the channel collection from the layout of the model in m_model: sixteen fixed channels,
// the channels a frame lists, or a single CH1. The paths meet in MakeChannel, which hands the
// root's m_model to the new channel, so the boost count or the ratings must be in m_model before
// it runs. A frame works the other way round: its channels are made first, and their model and
// units are then set from the formation reply.
constexpr const char* kRatingsQuery = ":CURR:RANG?;:CURR:SLEW? MAX;:FUNC:SST? MAX;:SYST:FORM?";
constexpr int kSixteenChannels = 16;

std::u16string ChannelName(long number) { return u"CH" + quvek::text::FormatLd(number); }

// The DriverSetup "boost(n)": units working as one channel. Only a positive
// whole number is taken; anything else would give channels with no ratings.
LONG BoostUnits(const CDriverSession& session) {
  // Without the option a channel counts as one unit.
  std::u16string value;
  if (!session.GetDriverSetupOption(u"boost", value, false)) return 1;
  const std::string text = quvek::text::Narrow(value);
  LONG units = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), units);
  // The end check refuses trailing text such as "4x", which from_chars alone would read as 4. An
  // empty or overflowing number sets ec, and "0" or "-2" parse but fail the sign test.
  if (ec != std::errc() || end != text.data() + text.size() || units <= 0)
    throw CViException(E_IVI_BAD_OPTION_VALUE);
  return units;
}

}  // namespace

void CQuelmorVek::DiscoverChannels() {
  m_inputs->RemoveAll();
  switch (TraitsOf(m_model.TypeCode).Layout) {
    case ChannelLayout::kSixteen:
      SetUnitCount(m_model, BoostUnits(m_driverSession));
      // Numbering starts at zero, so the channels run from CH0 to CH15.
      for (SHORT n = 0; n < kSixteenChannels; ++n) MakeChannel(ChannelName(n), &n);
      break;
    case ChannelLayout::kFrame:
      DiscoverFrameChannels();
      break;
    case ChannelLayout::kSingle:
      m_instrumentIo.Write(kRatingsQuery);
      ParseRatingsReply(m_model, m_instrumentIo.Read());
      // With a null number SetChannelNumber is not called and the channel keeps the number it was
      // built with.
      MakeChannel(u"CH1", nullptr);
      break;
  }
}

void CQuelmorVek::DiscoverFrameChannels() {
  m_instrumentIo.Write("INST:CAT?");
  const std::vector<LONG> numbers = ParseChannelCatalog(m_instrumentIo.Read());
  m_instrumentIo.Write("SYST:FORM?");
  const std::string formation = m_instrumentIo.Read();
  const std::vector<std::string> fields = ParseFormationFields(formation);
  // A reply that says something but nothing readable is a fault of the
  // instrument or the line, not a frame without channels.
  if (fields.empty() && !quvek::text::TrimBlanks(std::string_view(formation)).empty())
    m_instrumentIo.Unexpected();

  for (LONG number : numbers) {
    // Checked before the cast, because 32768 would turn into -32768 as a SHORT.
    if (number < 0 || number > 0x7FFF) m_instrumentIo.Unexpected();
    const SHORT channel = static_cast<SHORT>(number);
    MakeChannel(ChannelName(number), &channel);
  }
  // Counts masters and matches them to channels by position, not by channel number. With MAST,
  // SLAV, MAST the first channel gets its model and one AddUnit, the second only its model.
  // Starting at -1 makes a SLAV ahead of the first MAST be skipped.
  int current = -1;
  for (const std::string& field : fields) {
    FRAME_SLOT slot;
    if (!ParseSlotField(field, slot)) continue;
    if (slot.Role == "MAST") {
      ++current;
      // The leading :: picks the free function; without it the name would find the SetModelType
      // member of CAttributeAccess.
      if (CQuelmorVekInput* input = m_inputs->GetAt(current))
        ::SetModelType(input->Model(), kModelType0Y, slot.ModelNumber);
    } else if (slot.Role == "SLAV") {
      if (CQuelmorVekInput* input = current >= 0 ? m_inputs->GetAt(current) : nullptr) AddUnit(input->Model());
    }
  }
}

// The name has to be set before Attach, which builds the cache entries under it. If Add refuses
// the channel, it is released without having been attached.
void CQuelmorVek::MakeChannel(std::u16string_view name, const SHORT* number) {
  ComPtr<CQuelmorVekInput> input = MakeObject<CQuelmorVekInput>();
  input->SetName(name);
  if (number) input->SetChannelNumber(*number);
  input->SetModel(m_model);
  if (!m_inputs->Add(input.Get())) throw CViException(E_IVI_OUT_OF_MEMORY);
  input->Attach(&m_instrumentIo, &m_driverSession, this);
}
