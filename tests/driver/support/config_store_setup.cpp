/*
 * Writes a user's configuration into the IVI configuration store through its COM interfaces.
 * AddLogicalName loads the store from its master location, then builds a hardware asset, a driver
 * session that refers to it and a logical name that refers to the session. Each object is put into
 * its collection in the loaded store, and one Serialize at the end saves the result to the
 * location it was read from. A failing HRESULT on the way there returns at once, so the saved
 * store is not touched by a half-built entry.
 */
#include "support/config_store_setup.h"

#include <memory>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/hresult.h"
#include "com/variant.h"
#include "ivi/iviconfig.h"
#include "registration/config_store_registration.h"

namespace vek::test {
namespace {

using vek::com::Bstr;
using vek::com::ComPtr;

// Class names are given without their prefix: u"IviHardwareAsset" becomes the ProgID
// u"IviConfigServer.IviHardwareAsset". std::addressof passes the ComPtr itself, whatever its own
// operator& yields.
template <class I>
HRESULT Create(const char16_t* className, ComPtr<I>& out) {
  std::u16string progId = std::u16string(u"IviConfigServer.") + className;
  return vek::com::CreateInstance(std::u16string_view(progId), std::addressof(out), CLSCTX_INPROC_SERVER);
}

// Hands the master location back along with the store, because AddLogicalName must save to the
// same place. Loading comes before changes so that entries made by earlier calls or by the
// registration are saved again with the new ones.
HRESULT LoadStore(ComPtr<IIviConfigStore>& store, Bstr& location) {
  RETURN_IF_FAILED(Create(u"IviConfigStore", store));
  RETURN_IF_FAILED(store->get_MasterLocation(location.GetAddressOf()));
  return store->Deserialize(location);
}

// VARIANT_TRUE is -1, not 1, so a C++ bool must not be passed on as it is.
VARIANT_BOOL Flag(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

HRESULT RegisterDriverInStore() { return RegisterWithConfigStore(true); }

HRESULT AddLogicalName(const LogicalNameEntry& entry) {
  ComPtr<IIviConfigStore> store;
  Bstr location;
  RETURN_IF_FAILED(LoadStore(store, location));

  ComPtr<IIviHardwareAsset> asset;
  RETURN_IF_FAILED(Create(u"IviHardwareAsset", asset));
  // The asset's name is derived from the session's: session u"Load" gets asset u"LoadAsset".
  RETURN_IF_FAILED(asset->put_Name(Bstr(entry.sessionName + u"Asset")));
  RETURN_IF_FAILED(asset->put_IOResourceDescriptor(Bstr(entry.resource)));
  ComPtr<IIviHardwareAssets> assets;
  RETURN_IF_FAILED(store->get_HardwareAssets(assets.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(assets->Add(asset.Get()));

  ComPtr<IIviDriverSession> session;
  RETURN_IF_FAILED(Create(u"IviDriverSession", session));
  RETURN_IF_FAILED(session->put_Name(Bstr(entry.sessionName)));
  RETURN_IF_FAILED(session->putref_HardwareAsset(asset.Get()));
  ComPtr<IIviSoftwareModules> modules;
  RETURN_IF_FAILED(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf()));
  ComPtr<IIviSoftwareModule> module;
  // The module is optional here: when the store has no QuelmorVek entry the lookup fails, and the
  // session is still added, only without a module reference. Call RegisterDriverInStore first if
  // the session must name its driver.
  if (SUCCEEDED(modules->get_Item(vek::com::Variant::String(u"QuelmorVek"), module.ReleaseAndGetAddressOf())))
    RETURN_IF_FAILED(session->putref_SoftwareModule(module.Get()));
  RETURN_IF_FAILED(session->put_RangeCheck(Flag(entry.rangeCheck)));
  RETURN_IF_FAILED(session->put_QueryInstrStatus(Flag(entry.queryInstrStatus)));
  RETURN_IF_FAILED(session->put_Cache(Flag(entry.cache)));
  RETURN_IF_FAILED(session->put_Simulate(Flag(entry.simulate)));
  RETURN_IF_FAILED(session->put_RecordCoercions(Flag(entry.recordCoercions)));
  RETURN_IF_FAILED(session->put_InterchangeCheck(Flag(entry.interchangeCheck)));
  RETURN_IF_FAILED(session->put_DriverSetup(Bstr(entry.driverSetup)));
  ComPtr<IIviVirtualNames> virtualNames;
  RETURN_IF_FAILED(session->get_VirtualNames(virtualNames.ReleaseAndGetAddressOf()));
  for (const auto& v : entry.virtualNames) {
    ComPtr<IIviVirtualName> name;
    RETURN_IF_FAILED(Create(u"IviVirtualName", name));
    RETURN_IF_FAILED(name->put_Name(Bstr(v.name)));
    RETURN_IF_FAILED(name->put_MapTo(Bstr(v.mapTo)));
    ComPtr<IIviVirtualRanges> ranges;
    RETURN_IF_FAILED(name->get_VirtualRanges(ranges.ReleaseAndGetAddressOf()));
    // Range names count from R0 and start again for each virtual name, so two ranges become R0 and
    // R1.
    int n = 0;
    for (const auto& r : v.ranges) {
      ComPtr<IIviVirtualRange> range;
      RETURN_IF_FAILED(Create(u"IviVirtualRange", range));
      RETURN_IF_FAILED(range->put_Name(Bstr(u"R" + std::u16string(1, char16_t(u'0' + n++)))));
      RETURN_IF_FAILED(range->put_Min(r.min));
      RETURN_IF_FAILED(range->put_Max(r.max));
      RETURN_IF_FAILED(range->put_StartingPhysicalIndex(r.startingPhysicalIndex));
      RETURN_IF_FAILED(ranges->Add(range.Get()));
    }
    RETURN_IF_FAILED(virtualNames->Add(name.Get()));
  }
  ComPtr<IIviDriverSessions> sessions;
  RETURN_IF_FAILED(store->get_DriverSessions(sessions.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(sessions->Add(session.Get()));

  ComPtr<IIviLogicalName> logical;
  RETURN_IF_FAILED(Create(u"IviLogicalName", logical));
  RETURN_IF_FAILED(logical->put_Name(Bstr(entry.logicalName)));
  ComPtr<IIviSession> asSession;
  // A logical name refers to the general session interface, so the driver session is queried for
  // it first.
  RETURN_IF_FAILED(session.As(std::addressof(asSession)));
  RETURN_IF_FAILED(logical->putref_Session(asSession.Get()));
  ComPtr<IIviLogicalNames> logicalNames;
  RETURN_IF_FAILED(store->get_LogicalNames(logicalNames.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(logicalNames->Add(logical.Get()));
  return store->Serialize(location);
}

}  // namespace vek::test
