/*
 * Implements the store object that clients load, change and save, and the collection that shows
 * only its driver sessions. Loading parses a file into new content, swaps that into the
 * collections and keeps its text as a baseline. Saving turns the collections back into text and
 * hands it over with the baseline, so that only changes made through this object go over the file.
 * The file lock covers a whole load or save, while a second lock guards just the reported
 * location. Deserialize takes the file lock first and the second one inside it, an order other
 * code must keep.
 */
#include "store.h"

#include "store_file.h"
#include "store_locations.h"

namespace vek::ivi {

using vek::com::ComPtr;

// ---- driver sessions -------------------------------------------------------------

std::vector<ComPtr<IIviDriverSession>> DriverSessionView::DriverSessions() const {
  // Built anew on each call, so a change to the session list shows at once. The order is kept: a
  // plain session A followed by driver sessions B and C gives B, C.
  std::vector<ComPtr<IIviDriverSession>> result;
  for (const auto& session : sessions_->Items())
    if (auto driver = QueryAs<IIviDriverSession>(session.Get())) result.push_back(std::move(driver));
  return result;
}

HRESULT DriverSessionView::get_Count(LONG* pVal) {
  return Guard(IIviDriverSessions::kIid, [&] {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(DriverSessions().size());
    return S_OK;
  });
}

HRESULT DriverSessionView::get_Item(VARIANT varIndex, IIviDriverSession** pVal) {
  return Guard(IIviDriverSessions::kIid, [&] {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The index is looked up in the filtered list, so plain sessions do not count towards a
    // position. One snapshot serves both the lookup and the access, which keeps the position
    // valid.
    auto drivers = DriverSessions();
    return drivers[FindPosition(drivers, varIndex)].CopyTo(pVal);
  });
}

HRESULT DriverSessionView::Add(IIviDriverSession* newItem) {
  return Guard(IIviDriverSessions::kIid, [&] {
    sessions_->Insert(ComPtr<IIviSession>(newItem));
    return S_OK;
  });
}

HRESULT DriverSessionView::Remove(VARIANT varIndex) {
  return Guard(IIviDriverSessions::kIid, [&] {
    auto drivers = DriverSessions();
    // Removes by object because positions differ between the lists: with plain session A before
    // driver session B, B is first here but second in the full list.
    sessions_->RemoveObject(drivers[FindPosition(drivers, varIndex)].Get());
    return S_OK;
  });
}

// ---- the store -------------------------------------------------------------------

namespace {

std::filesystem::path FileNameArgument(BSTR file_name) {
  // A null BSTR has length 0, so it is refused just like an empty one.
  if (SysStringLen(file_name) == 0) Fail(E_INVALIDARG, u"A file name is needed.");
  return std::filesystem::path(vek::com::BstrToUtf8(file_name));
}

HRESULT ReturnText(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = vek::com::AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The driver session view needs the finished session list. Members are initialized in the order
// the class declares them, so sessions_ must stay declared before driver_sessions_.
ConfigStore::ConfigStore()
    : modules_(vek::com::MakeObject<SoftwareModuleCollection>()),
      assets_(vek::com::MakeObject<HardwareAssetCollection>()),
      sessions_(vek::com::MakeObject<SessionCollection>()),
      driver_sessions_(vek::com::MakeObject<DriverSessionView>(sessions_)),
      logical_names_(vek::com::MakeObject<LogicalNameCollection>()),
      published_apis_(vek::com::MakeObject<PublishedApiCollection>()) {}

HRESULT ConfigStore::get_MasterLocation(BSTR* pVal) {
  return Guard(IIviConfigStore::kIid, [&] { return ReturnText(MasterLocation(), pVal); });
}

HRESULT ConfigStore::get_ProcessDefaultLocation(BSTR* pVal) {
  return Guard(IIviConfigStore::kIid, [&] { return ReturnText(ProcessDefaultLocation(), pVal); });
}

HRESULT ConfigStore::put_ProcessDefaultLocation(BSTR newVal) {
  return Guard(IIviConfigStore::kIid, [&] {
    SetProcessDefaultLocation(vek::com::BstrView(newVal));
    return S_OK;
  });
}

HRESULT ConfigStore::get_ActualLocation(BSTR* pVal) {
  return Guard(IIviConfigStore::kIid, [&] {
    // Takes only the location's lock, so a caller does not wait for a load or save that is busy
    // with the file.
    std::lock_guard guard(lock_);
    return ReturnText(actual_location_, pVal);
  });
}

HRESULT ConfigStore::Serialize(BSTR FileName) {
  return Guard(IIviConfigStore::kIid, [&] {
    std::filesystem::path file = FileNameArgument(FileName);
    std::lock_guard guard(file_lock_);
    StoreContent content;
    content.published_apis = published_apis_->Items();
    content.software_modules = modules_->Items();
    content.hardware_assets = assets_->Items();
    content.sessions = sessions_->Items();
    content.logical_names = logical_names_->Items();
    std::string text = StoreText(content);
    // Saving back to the file this content came from keeps what other
    // processes saved there since.
    const bool same_file = loaded_from_ && *loaded_from_ == file;
    WriteStoreText(file, same_file ? &loaded_text_ : nullptr, text);
    loaded_from_ = file;
    // The baseline is this object's own text, not the merged text on disk. Entries merged in from
    // other processes are not in the collections, so a baseline holding them would make the next
    // save see them as deleted here. A failed write throws before this point and leaves the old
    // baseline.
    loaded_text_ = std::move(text);
    return S_OK;
  });
}

HRESULT ConfigStore::Deserialize(BSTR FileName) {
  return Guard(IIviConfigStore::kIid, [&] {
    std::filesystem::path file = FileNameArgument(FileName);
    std::lock_guard guard(file_lock_);
    StoreContent content = ReadStoreFile(file);
    // The baseline comes from the parsed content, not the file's raw text, so differences in
    // layout or left-out defaults do not look like changes. Reading and this step can both throw,
    // so they come before the first Replace.
    std::string text = StoreText(content);
    published_apis_->Replace(std::move(content.published_apis));
    modules_->Replace(std::move(content.software_modules));
    assets_->Replace(std::move(content.hardware_assets));
    sessions_->Replace(std::move(content.sessions));
    logical_names_->Replace(std::move(content.logical_names));
    loaded_from_ = file;
    loaded_text_ = std::move(text);
    std::u16string location(vek::com::BstrView(FileName));
    std::lock_guard state(lock_);
    // The text is copied before the lock is taken, so only a swap is done under it.
    actual_location_.swap(location);
    return S_OK;
  });
}

}  // namespace vek::ivi
