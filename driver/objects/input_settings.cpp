// owned by the channel-settings work: placeholders until the settings arrive.
#include "objects/input.h"

HRESULT CQuelmorVekInput::put_Synchronized(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_Synchronized(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_CurrentRange(QuelmorVekRangeTypeEnum) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_CurrentRange(QuelmorVekRangeTypeEnum*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_VoltageRange(QuelmorVekRangeTypeEnum) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_VoltageRange(QuelmorVekRangeTypeEnum*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_CurrentLimit(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_CurrentLimit(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_TriggeredCurrentLimit(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_TriggeredCurrentLimit(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QueryCurrentLimitMinMax(double*, double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QueryOcpMinMax(double*, double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_OCP(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_OCP(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_OCPBehavior(QuelmorVekProtectionBehaviorEnum) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_OCPBehavior(QuelmorVekProtectionBehaviorEnum*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_PowerLimit(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_PowerLimit(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QueryPowerLimitMinMax(double*, double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QueryOppMinMax(double*, double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_OPP(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_OPP(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_OPPBehavior(QuelmorVekProtectionBehaviorEnum) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_OPPBehavior(QuelmorVekProtectionBehaviorEnum*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_VoltageLevel(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_VoltageLevel(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QueryVoltageLevelMinMax(double*, double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QueryUvpMinMax(double*, double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_UVP(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_UVP(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_UVPEnabled(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_UVPEnabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_Conductance(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_Conductance(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_TriggeredConductance(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_TriggeredConductance(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QueryConductanceMinMax(double*, double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_Function(QuelmorVekFunctionEnum) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_Function(QuelmorVekFunctionEnum*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_CutoffTimer(LONG) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_CutoffTimer(LONG*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_SoftStartTime(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_SoftStartTime(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_TrTf(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_TrTf(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_CountTime(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_CountTime(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_Response(LONG) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_Response(LONG*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_SlewRate(double) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_SlewRate(double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QuerySlewRateMinMax(double*, double*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_Enabled(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_Enabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_Short(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_Short(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::put_TriggeredEnabled(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::get_TriggeredEnabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQuelmorVekInput::QuerySoftStartTimeMinMax(double*, double*) { return E_NOTIMPL; }
