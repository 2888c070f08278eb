#pragma once
// CPagePrefInstr: the "Instruments" page of the preferences: the VISA
// resources found or a typed resource name, the instrument check through the driver and the identity
// of the checked instrument. Nothing reaches the options before OnApply, and
// then a check's results only for the resource that was checked.
#include <QComboBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appwidgets/ResourceCombo.h"
#include "appwidgets/ValidateBases.h"
#include "trellan/AppOptions.h"
#include "trellan/InstrumentCheck.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vek::trellan {

class CPagePrefInstr : public app::CValidatePropPage {
  Q_OBJECT

 public:
  using ResourceSearch = std::function<std::vector<std::u16string>()>;

  explicit CPagePrefInstr(CAppOptions& options, QWidget* parent = nullptr);

  // What the check and the search use (tests give a recording driver or a
  // fixed resource list).
  void SetDriverFactory(DriverFactory factory) { m_Factory = std::move(factory); }
  void SetResourceSearch(ResourceSearch search) { m_Search = std::move(search); }

  // The sheet was confirmed: the selected resource, and with it the checked
  // instrument's identity, model type and limits, go into the options.
  void OnApply();

  // Fills the resource list and selects the stored resource.
  void OnDropdownResource();
  void OnCheckInstrument();

  void RefreshFromDocument() override {}
  void DetachFromDocument() override {}

 private:
  void OnSelchangeResource();
  // The chosen or typed resource name, without surrounding blanks.
  QString ChosenResource() const;
  // How to add an instrument, for a search that found none.
  static QString NoneFoundText();
  void ShowIdentity(const INSTRUMENTIDENTITY& identity);

  CAppOptions& m_Options;
  DriverFactory m_Factory = CreateDriverRoot;
  ResourceSearch m_Search;
  QPushButton* m_Check;
  QTreeWidget* m_Identity;
  app::CResourceCombo* m_Resource;
  // Says how to add an instrument, or why nothing can be found at all;
  // shown while the search finds none.
  QLabel* m_NoneFound;
  // The last successful check and the resource it was made on.
  std::optional<INSTRUMENTCHECK> m_Checked;
  QString m_CheckedResource;
};

}  // namespace vek::trellan
