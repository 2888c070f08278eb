// Setup memories and A/B/C presets of a channel.
#include "objects/memory.h"

#include "framework/attribute_access.h"
#include "framework/driver_session.h"
#include "framework/instrument_io.h"
#include "framework/text.h"
#include "objects/driver_root.h"
#include "objects/input.h"

namespace {

const IID& kMemoryIid = IidOf<IQuelmorVekMemory>();

constexpr LONG kFirstPreset = 1;  // A
constexpr LONG kLastPreset = 3;   // C

}  // namespace

HRESULT CQuelmorVekMemory::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == kMemoryIid ? S_OK : S_FALSE;
}

HRESULT CQuelmorVekMemory::Recall(LONG MemNumber) {
  static constexpr std::u16string_view kMethod = u"Recall";
  if (!m_pRoot || !m_pInput) return ReportError(E_IVI_NOT_INITIALIZED, kMemoryIid, kMethod);
  // Held from the channel selection to the last write, so no other holder of the session lock can
  // select another channel in between.
  CSessionLock lock(m_pSession);
  if (HRESULT hr = m_pInput->SelectChannel(kMemoryIid, kMethod); FAILED(hr)) return hr;
  const MODEL_TRAITS& traits = m_pInput->Traits();
  const MEMORY_COMMAND& cmd = traits.Recall;
  // The first argument is the place for a cache entry. With null there is none, as the memory
  // number is an action and not a setting to remember.
  HRESULT hr = m_pRoot->SetAttributeInt(nullptr, cmd.Command, MemNumber, cmd.Numbers.Minimum, cmd.Numbers.Maximum,
                                        kMemoryIid, kMethod);
  // Runs even when the recall failed; the error of the recall then takes precedence over one from
  // uncoupling.
  if (traits.Layout == ChannelLayout::kFrame) {
    // The recall may have coupled channels; uncouple whatever came of it, in
    // simulation too (it may have been switched on after a real Initialize).
    const HRESULT uncouple = GuardedCall(kMemoryIid, kMethod, [&] {
      m_pIo->Write("INST:COUP NONE");
      m_pRoot->ClearSynchronizedMask();
    });
    if (SUCCEEDED(hr)) hr = uncouple;
  }
  // A recall replaces settings on the instrument without passing through their setters, so the
  // cached values no longer describe it.
  if (SUCCEEDED(hr)) m_pRoot->InvalidateAllAttributes();
  return hr;
}

HRESULT CQuelmorVekMemory::Store(LONG MemNumber) {
  static constexpr std::u16string_view kMethod = u"Store";
  if (!m_pRoot || !m_pInput) return ReportError(E_IVI_NOT_INITIALIZED, kMemoryIid, kMethod);
  CSessionLock lock(m_pSession);
  if (HRESULT hr = m_pInput->SelectChannel(kMemoryIid, kMethod); FAILED(hr)) return hr;
  const MEMORY_COMMAND& cmd = m_pInput->Traits().Store;
  // Storing changes no live setting, so the cached attributes stay valid here.
  return m_pRoot->SetAttributeInt(nullptr, cmd.Command, MemNumber, cmd.Numbers.Minimum, cmd.Numbers.Maximum,
                                  kMemoryIid, kMethod);
}

HRESULT CQuelmorVekMemory::RecallABC(LONG MemNumber) {
  return SendPreset("PRES:REC", MemNumber, true, u"RecallABC");
}

HRESULT CQuelmorVekMemory::StoreABC(LONG MemNumber) {
  return SendPreset("PRES:STOR", MemNumber, false, u"StoreABC");
}

// Shared path of both preset methods. The checks for attachment, model support and number come
// before the lock, so a refused call sends nothing and leaves the channel selection alone.
HRESULT CQuelmorVekMemory::SendPreset(std::string_view command, LONG number, bool recall,
                                      std::u16string_view method) {
  if (!m_pRoot || !m_pInput) return ReportError(E_IVI_NOT_INITIALIZED, kMemoryIid, method);
  if (!m_pInput->Traits().Presets) return ReportError(E_IVI_METHOD_NOT_SUPPORTED, kMemoryIid, method);
  // Always checked, whatever RANGECHECK says: the number becomes a letter of
  // the command, and any other value would send a control or foreign character.
  if (number < kFirstPreset || number > kLastPreset)
    return ReportError(E_IVI_INVALID_VALUE, kMemoryIid, method, {quvek::text::FormatLd(number)});
  CSessionLock lock(m_pSession);
  if (HRESULT hr = m_pInput->SelectChannel(kMemoryIid, method); FAILED(hr)) return hr;
  // '@' is the character just before 'A', so 1 gives MEMA, 2 gives MEMB and 3 gives MEMC.
  const std::string memory{'M', 'E', 'M', static_cast<char>('@' + number)};
  HRESULT hr = m_pRoot->SetAttributeString(nullptr, command, memory, kMemoryIid, method);
  // Only a recall alters the settings that the cache mirrors.
  if (SUCCEEDED(hr) && recall) m_pRoot->InvalidateAllAttributes();
  return hr;
}
