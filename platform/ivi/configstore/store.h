#pragma once
// The configuration store object ("IviConfigServer.IviConfigStore").
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "collection.h"

namespace vek::ivi {

// The driver sessions among the store's sessions: a filtered view of the one
// session list, so both collections always agree.
class DriverSessionView final : public vek::com::ComObject<DriverSessionView, IIviDriverSessions, ISupportErrorInfo> {
 public:
  explicit DriverSessionView(vek::com::ComPtr<SessionCollection> sessions) : sessions_(std::move(sessions)) {}
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_Item(VARIANT varIndex, IIviDriverSession** pVal) override;
  HRESULT Add(IIviDriverSession* newItem) override;
  HRESULT Remove(VARIANT varIndex) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IIviDriverSessions::kIid ? S_OK : S_FALSE;
  }

 private:
  std::vector<vek::com::ComPtr<IIviDriverSession>> DriverSessions() const;
  vek::com::ComPtr<SessionCollection> sessions_;
};

class ConfigStore final : public vek::com::ComObject<ConfigStore, IIviConfigStore, ISupportErrorInfo> {
 public:
  ConfigStore();
  HRESULT get_MasterLocation(BSTR* pVal) override;
  HRESULT get_ProcessDefaultLocation(BSTR* pVal) override;
  HRESULT put_ProcessDefaultLocation(BSTR newVal) override;
  HRESULT get_ActualLocation(BSTR* pVal) override;
  HRESULT Serialize(BSTR FileName) override;
  HRESULT Deserialize(BSTR FileName) override;
  HRESULT get_SoftwareModules(IIviSoftwareModules** pVal) override { return modules_.CopyTo(pVal); }
  HRESULT get_HardwareAssets(IIviHardwareAssets** pVal) override { return assets_.CopyTo(pVal); }
  HRESULT get_Sessions(IIviSessions** pVal) override { return sessions_.CopyTo(pVal); }
  HRESULT get_DriverSessions(IIviDriverSessions** pVal) override { return driver_sessions_.CopyTo(pVal); }
  HRESULT get_LogicalNames(IIviLogicalNames** pVal) override { return logical_names_.CopyTo(pVal); }
  HRESULT get_PublishedAPIs(IIviPublishedAPIs** pVal) override { return published_apis_.CopyTo(pVal); }
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IIviConfigStore::kIid ? S_OK : S_FALSE;
  }

 private:
  vek::com::ComPtr<SoftwareModuleCollection> modules_;
  vek::com::ComPtr<HardwareAssetCollection> assets_;
  vek::com::ComPtr<SessionCollection> sessions_;
  vek::com::ComPtr<DriverSessionView> driver_sessions_;
  vek::com::ComPtr<LogicalNameCollection> logical_names_;
  vek::com::ComPtr<PublishedApiCollection> published_apis_;
  std::mutex file_lock_;  // one Serialize or Deserialize at a time
  // The file last loaded or saved, and the content's text as it was then:
  // what this object changed since is what a save puts over the file.
  std::optional<std::filesystem::path> loaded_from_;
  std::string loaded_text_;
  std::mutex lock_;
  std::u16string actual_location_;
};

}  // namespace vek::ivi
