/*
 * Declares one COM object that serves scripting, status, persistence, property page, notification
 * and widget interfaces from shared state. The persisted fields start at their defaults, so a new
 * control is usable without Load, and InitNew has nothing to set. The open key in settings_ is
 * separate from those fields: changing a field does not move the key until RegCreate or RegOpen
 * runs.
 */
#pragma once
// CTabrelCtrl: the control object. Properties and persistence live here; the
// registry work is RegistrySettings', the visible part TabrelWidget's.
#include <QPointer>

#include "com/bstr.h"
#include "com/server.h"
#include "connection_point.h"
#include "property_stream.h"
#include "registry_settings.h"
#include "tabrel/tabrel.h"

class QWidget;

namespace vek::tabrel {

class CTabrelCtrl final
    : public com::ComObject<CTabrelCtrl, ITabrelCtrl, ITabrelStatus, IPersistStreamInit,
                            ISpecifyPropertyPages, IConnectionPointContainer, IControlWidget> {
 public:
  CTabrelCtrl();
  ~CTabrelCtrl() override;

  // ITabrelCtrl
  HRESULT get_Branch(tagREGBRANCH* branch) override;
  HRESULT put_Branch(tagREGBRANCH branch) override;
  HRESULT get_Vendor(BSTR* vendor) override;
  HRESULT put_Vendor(BSTR vendor) override;
  HRESULT get_AppName(BSTR* app_name) override;
  HRESULT put_AppName(BSTR app_name) override;
  HRESULT RegCreate() override;
  HRESULT RegOpen() override;
  HRESULT RegClose() override;
  HRESULT get_LongData(BSTR ValueName, VARIANT DefaultValue, LONG* value) override;
  HRESULT put_LongData(BSTR ValueName, VARIANT DefaultValue, LONG value) override;
  HRESULT get_DblData(BSTR ValueName, VARIANT DefaultValue, double* value) override;
  HRESULT put_DblData(BSTR ValueName, VARIANT DefaultValue, double value) override;
  HRESULT get_StrData(BSTR ValueName, VARIANT DefaultValue, BSTR* value) override;
  HRESULT put_StrData(BSTR ValueName, VARIANT DefaultValue, BSTR value) override;
  HRESULT AboutBox() override;

  // ITabrelStatus
  HRESULT GetKeyStatus(HRESULT* status, BSTR* reason) override;

  // IPersistStreamInit
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clear_dirty) override;
  HRESULT GetSizeMax(ULONGLONG* size) override;
  HRESULT InitNew() override;

  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;

  // IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // IControlWidget
  HRESULT CreateWidget(QWidget* parent, QWidget** widget) override;

 private:
  PersistedProperties Properties() const;
  // Shared body of put_Vendor and put_AppName: replaces the field only after a successful copy,
  // then marks dirty and notifies with dispid.
  HRESULT SetText(com::Bstr* field, BSTR value, DISPID dispid);

  RegistrySettings settings_;
  // Held as a plain LONG because put_Branch and Load accept a value without checking it.
  LONG branch_ = kDefaultBranch;
  com::Bstr vendor_{kDefaultVendor};
  com::Bstr app_name_{kDefaultAppName};
  // The extent is only carried between Load and Save; the widget takes its size from its own
  // sizeHint.
  ULONG cx_ = kDefaultExtent;
  ULONG cy_ = kDefaultExtent;
  // Set by the property and data setters; cleared by Load, and by Save when asked.
  bool dirty_ = false;
  com::ComPtr<PropertyNotifyPoint> notify_;
  // Tracks the widget without keeping it alive, since a Qt parent may delete it before the control
  // goes.
  QPointer<QWidget> widget_;
};

}  // namespace vek::tabrel
