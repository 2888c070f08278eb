/*
 * Declares the binary contract between clients and the driver: enumerations as wide as a LONG,
 * abstract interfaces, and the ids of classes and interfaces. A client goes from the root
 * IQuelmorVek to the inputs, from there to one input and on to its memory, programs and pulse; a
 * program leads to its steps. Methods are called by their position in the virtual table, so order
 * and signatures must stay as clients were built with them. An addition therefore comes as a
 * derived interface with its own id, as IQuelmorVekInput2 does. Results come back through
 * pointers, the status as the HRESULT.
 */
#pragma once
// Public COM interfaces, enumerations and class ids of the QuelmorVek driver.
// Clients create the root by CLSID_QuelmorVek (or the ProgID) through the COM
// core and reach every other object through interface properties.
#include "com/bstr.h"
#include "com/unknown.h"
#include "com/variant.h"
#include "ivi/ividriver.h"

// ---- enumerations ---------------------------------------------------------
enum QuelmorVekModelTypeEnum : LONG {
  // Zero is the unknown type, so a zeroed variable names no model by accident.
  QuelmorVekModelTypeUnknown = 0,
  // The values have gaps (0, then 16 and 17, then 32 to 36), so they do not serve as a direct
  // index into a table of models.
  QuelmorVekModelType8T = 16,
  QuelmorVekModelType8TK = 17,
  QuelmorVekModelType6T = 32,
  QuelmorVekModelType6TA = 33,
  QuelmorVekModelType0Y = 34,
  QuelmorVekModelType6TL = 35,
  QuelmorVekModelType6TK = 36,
};

// One scale for current and voltage ranges, of an input and of a program alike. Because the
// underlying type is fixed, any LONG can be cast to this enum: a put method can be handed 7, which
// no enumerator names, so an implementation cannot count on getting 0 to 2.
enum QuelmorVekRangeTypeEnum : LONG {
  QuelmorVekRangeLow = 0,
  QuelmorVekRangeMedium = 1,
  QuelmorVekRangeHigh = 2,
};

enum QuelmorVekProtectionBehaviorEnum : LONG {
  QuelmorVekProtectionLimit = 0,
  QuelmorVekProtectionTrip = 1,
};

// Numbering starts at 1, so a zeroed variable holds no listed mode.
enum QuelmorVekFunctionEnum : LONG {
  QuelmorVekFunctionModeCC = 1,
  QuelmorVekFunctionModeCR = 2,
  QuelmorVekFunctionModeCV = 3,
  QuelmorVekFunctionModeCP = 4,
  QuelmorVekFunctionModeCCCV = 5,
  QuelmorVekFunctionModeCRCV = 6,
};

enum QuelmorVekMeasurementTypeEnum : LONG {
  QuelmorVekMeasurementCurrent = 0,
  QuelmorVekMeasurementVoltage = 1,
  QuelmorVekMeasurementPower = 2,
  QuelmorVekMeasurementTime = 3,
};

// Regulation modes and protection conditions share this one list; QueryState takes one of them and
// answers yes or no for it.
enum QuelmorVekInputStateEnum : LONG {
  QuelmorVekInputUnregulated = 0,
  QuelmorVekInputConstantCurrent = 1,
  QuelmorVekInputConstantResistance = 2,
  QuelmorVekInputConstantVoltage = 3,
  QuelmorVekInputConstantPower = 4,
  QuelmorVekInputOverCurrent = 5,
  QuelmorVekInputOverVoltage = 6,
  QuelmorVekInputUnderVoltage = 7,
  QuelmorVekInputOverPower = 8,
  QuelmorVekInputOverTemperature = 9,
  QuelmorVekInputReverseVoltage = 10,
};

// The values 1 to 4 match those of QuelmorVekFunctionEnum, but the types are distinct, so passing
// one for the other needs a cast. The function values 5 (CCCV) and 6 (CRCV) have no counterpart
// here.
enum QuelmorVekProgramModeEnum : LONG {
  QuelmorVekProgramModeCC = 1,
  QuelmorVekProgramModeCR = 2,
  QuelmorVekProgramModeCV = 3,
  QuelmorVekProgramModeCP = 4,
};

// Used in both directions: as the command given to Execute and as the state reported by
// QueryExecutionState.
enum QuelmorVekExecutionStateEnum : LONG {
  QuelmorVekExecutionStateRun = 1,
  QuelmorVekExecutionStateStop = 2,
  QuelmorVekExecutionStatePause = 3,
  QuelmorVekExecutionStateContinute = 4,
  QuelmorVekExecutionStateTriggeredRun = 5,
};

// ---- interfaces -----------------------------------------------------------
struct IQuelmorVekStep : IUnknown {
  VEK_INTERFACE_IID("{392F571D-B48F-4B98-8B47-6C779CA5B169}");
  virtual HRESULT put_Value(double newVal) = 0;
  virtual HRESULT get_Value(double* pVal) = 0;
  virtual HRESULT put_Time(double newVal) = 0;
  virtual HRESULT get_Time(double* pVal) = 0;
  // VARIANT_BOOL is a 16-bit type whose true is -1, here and in the other interfaces. Pass
  // VARIANT_TRUE rather than 1, test a result against VARIANT_FALSE, and never give a get method
  // the address of a C++ bool, which is too small for what is written.
  virtual HRESULT put_Ramp(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Ramp(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Short(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Short(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Trigger(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Trigger(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Pause(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Pause(VARIANT_BOOL* pVal) = 0;
  // Takes no argument, so what is sent has to come from the step object itself.
  virtual HRESULT Send() = 0;
};

// The collection has no method to add or remove a step; a number of steps is set through
// put_StepCount of the program. By the COM rules an item comes back with a reference that the
// caller must release.
struct IQuelmorVekSteps : IUnknown {
  VEK_INTERFACE_IID("{B382A30A-7E16-45D2-99AE-21AB964C33B7}");
  virtual HRESULT get_Count(LONG* pVal) = 0;
  virtual HRESULT get_Item(LONG Index, IQuelmorVekStep** pVal) = 0;
};

struct IQuelmorVekProgram : IUnknown {
  VEK_INTERFACE_IID("{94D2A5A3-FC0C-4D50-A8DD-956CDBA8B1E9}");
  virtual HRESULT put_Mode(QuelmorVekProgramModeEnum newVal) = 0;
  virtual HRESULT get_Mode(QuelmorVekProgramModeEnum* pVal) = 0;
  virtual HRESULT put_CurrentRange(QuelmorVekRangeTypeEnum newVal) = 0;
  virtual HRESULT get_CurrentRange(QuelmorVekRangeTypeEnum* pVal) = 0;
  virtual HRESULT put_VoltageRange(QuelmorVekRangeTypeEnum newVal) = 0;
  virtual HRESULT get_VoltageRange(QuelmorVekRangeTypeEnum* pVal) = 0;
  virtual HRESULT put_Loop(LONG newVal) = 0;
  virtual HRESULT get_Loop(LONG* pVal) = 0;
  virtual HRESULT put_LastInputEnabled(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_LastInputEnabled(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_LastInputValue(double newVal) = 0;
  virtual HRESULT get_LastInputValue(double* pVal) = 0;
  virtual HRESULT put_Time(double newVal) = 0;
  virtual HRESULT get_Time(double* pVal) = 0;
  virtual HRESULT put_ChainTo(LONG newVal) = 0;
  virtual HRESULT get_ChainTo(LONG* pVal) = 0;
  virtual HRESULT get_Steps(IQuelmorVekSteps** pVal) = 0;
  virtual HRESULT put_StepCount(LONG newVal) = 0;
  virtual HRESULT get_StepCount(LONG* pVal) = 0;
  virtual HRESULT Send() = 0;
};

// Deriving keeps the slots of IQuelmorVekProgram first and unchanged, so a pointer to this
// interface also serves as the older one. IQuelmorVekPrograms hands out the older type, so a
// client gets to the memo through QueryInterface with this id and must be ready for a refusal.
struct IQuelmorVekProgram2 : IQuelmorVekProgram {
  VEK_INTERFACE_IID("{BAE75B18-5E32-4885-BEA9-EA6455A5381D}");
  using Base = IQuelmorVekProgram;
  // By the COM rules the text passed in stays the caller's, while the one get_Memo returns is the
  // caller's to free with SysFreeString.
  virtual HRESULT put_Memo(BSTR newVal) = 0;
  virtual HRESULT get_Memo(BSTR* pVal) = 0;
  // A slot of its own, so a client calling Send through the older interface still reaches the same
  // method.
  virtual HRESULT Send2() = 0;
};

struct IQuelmorVekPrograms : IUnknown {
  VEK_INTERFACE_IID("{78585211-7424-42FF-BD7F-67EA1178901C}");
  virtual HRESULT get_Count(LONG* pVal) = 0;
  virtual HRESULT get_Item(LONG Index, IQuelmorVekProgram** pVal) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT Execute(LONG ProgNo, QuelmorVekExecutionStateEnum State) = 0;
  // State, program, step, loop and time come from one call, so the caller need not piece them
  // together from several calls between which the run could move on.
  virtual HRESULT QueryExecutionState(QuelmorVekExecutionStateEnum* pState, LONG* pProgNo,
                                      LONG* pStepNo, LONG* pLoop, double* pElapsedTime) = 0;
};

struct IQuelmorVekMemory : IUnknown {
  VEK_INTERFACE_IID("{D5C3547E-B495-4710-BEA2-63E1815B9D9D}");
  virtual HRESULT Recall(LONG MemNumber) = 0;
  virtual HRESULT Store(LONG MemNumber) = 0;
  virtual HRESULT RecallABC(LONG MemNumber) = 0;
  virtual HRESULT StoreABC(LONG MemNumber) = 0;
};

struct IQuelmorVekPulse : IUnknown {
  VEK_INTERFACE_IID("{7FBB764A-C217-4D38-8A6B-50DAF2FA88D7}");
  // All four arguments are doubles, so a swapped pair still compiles: the two values come first,
  // then the frequency, then the duty cycle. Neither Configure method has an on/off argument; that
  // is left to put_Enabled.
  virtual HRESULT ConfigureCurrentPulse(double Value1, double Value2, double Frequency,
                                        double DutyCycle) = 0;
  virtual HRESULT ConfigureConductancePulse(double Value1, double Value2, double Frequency,
                                            double DutyCycle) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* pVal) = 0;
};

// Reached from the root and not from an input, and its methods take no argument, so a call cannot
// single out one input.
struct IQuelmorVekTrigger : IUnknown {
  VEK_INTERFACE_IID("{E3D1A373-269D-4CD8-9BF8-39053099AE0B}");
  virtual HRESULT Abort() = 0;
  virtual HRESULT Initiate() = 0;
  virtual HRESULT SendSoftwareTrigger() = 0;
};

// Adds nothing to IUnknown: a holder can only count references or query for another interface.
struct IQuelmorVekSystem : IUnknown {
  VEK_INTERFACE_IID("{840A547D-91C7-4B6F-B6D3-7CBAD6B8625A}");
};

struct IQuelmorVekInput : IUnknown {
  VEK_INTERFACE_IID("{3FE49025-C926-4D0D-8043-12232B92070B}");
  virtual HRESULT put_Synchronized(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Synchronized(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_CurrentRange(QuelmorVekRangeTypeEnum newVal) = 0;
  virtual HRESULT get_CurrentRange(QuelmorVekRangeTypeEnum* pVal) = 0;
  virtual HRESULT put_VoltageRange(QuelmorVekRangeTypeEnum newVal) = 0;
  virtual HRESULT get_VoltageRange(QuelmorVekRangeTypeEnum* pVal) = 0;
  virtual HRESULT put_CurrentLimit(double newVal) = 0;
  virtual HRESULT get_CurrentLimit(double* pVal) = 0;
  virtual HRESULT put_TriggeredCurrentLimit(double newVal) = 0;
  virtual HRESULT get_TriggeredCurrentLimit(double* pVal) = 0;
  // Each MinMax query takes the minimum first; both pointers have the same type, so the compiler
  // does not notice a swap.
  virtual HRESULT QueryCurrentLimitMinMax(double* pMin, double* pMax) = 0;
  virtual HRESULT QueryOcpMinMax(double* pMin, double* pMax) = 0;
  virtual HRESULT put_OCP(double newVal) = 0;
  virtual HRESULT get_OCP(double* pVal) = 0;
  virtual HRESULT put_OCPBehavior(QuelmorVekProtectionBehaviorEnum newVal) = 0;
  virtual HRESULT get_OCPBehavior(QuelmorVekProtectionBehaviorEnum* pVal) = 0;
  virtual HRESULT put_PowerLimit(double newVal) = 0;
  virtual HRESULT get_PowerLimit(double* pVal) = 0;
  virtual HRESULT QueryPowerLimitMinMax(double* pMin, double* pMax) = 0;
  virtual HRESULT QueryOppMinMax(double* pMin, double* pMax) = 0;
  virtual HRESULT put_OPP(double newVal) = 0;
  virtual HRESULT get_OPP(double* pVal) = 0;
  virtual HRESULT put_OPPBehavior(QuelmorVekProtectionBehaviorEnum newVal) = 0;
  virtual HRESULT get_OPPBehavior(QuelmorVekProtectionBehaviorEnum* pVal) = 0;
  virtual HRESULT put_VoltageLevel(double newVal) = 0;
  virtual HRESULT get_VoltageLevel(double* pVal) = 0;
  virtual HRESULT QueryVoltageLevelMinMax(double* pMin, double* pMax) = 0;
  virtual HRESULT QueryUvpMinMax(double* pMin, double* pMax) = 0;
  virtual HRESULT put_UVP(double newVal) = 0;
  virtual HRESULT get_UVP(double* pVal) = 0;
  // UVP has a switch of its own, where OCP and OPP have a limit-or-trip behavior instead.
  virtual HRESULT put_UVPEnabled(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_UVPEnabled(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Conductance(double newVal) = 0;
  virtual HRESULT get_Conductance(double* pVal) = 0;
  virtual HRESULT put_TriggeredConductance(double newVal) = 0;
  virtual HRESULT get_TriggeredConductance(double* pVal) = 0;
  virtual HRESULT QueryConductanceMinMax(double* pMin, double* pMax) = 0;
  virtual HRESULT ResetInputProtection() = 0;
  virtual HRESULT put_Function(QuelmorVekFunctionEnum newVal) = 0;
  virtual HRESULT get_Function(QuelmorVekFunctionEnum* pVal) = 0;
  // A whole number, unlike the soft start time: a double of 2.7 passed here is cut to 2 by the
  // conversion, before the call is made.
  virtual HRESULT put_CutoffTimer(LONG newVal) = 0;
  virtual HRESULT get_CutoffTimer(LONG* pVal) = 0;
  virtual HRESULT put_SoftStartTime(double newVal) = 0;
  virtual HRESULT get_SoftStartTime(double* pVal) = 0;
  virtual HRESULT put_TrTf(double newVal) = 0;
  virtual HRESULT get_TrTf(double* pVal) = 0;
  virtual HRESULT put_CountTime(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_CountTime(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Response(LONG newVal) = 0;
  virtual HRESULT get_Response(LONG* pVal) = 0;
  virtual HRESULT put_SlewRate(double newVal) = 0;
  virtual HRESULT get_SlewRate(double* pVal) = 0;
  virtual HRESULT QuerySlewRateMinMax(double* pMin, double* pMax) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_Short(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_Short(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT put_TriggeredEnabled(VARIANT_BOOL newVal) = 0;
  virtual HRESULT get_TriggeredEnabled(VARIANT_BOOL* pVal) = 0;
  virtual HRESULT Measure(QuelmorVekMeasurementTypeEnum MeasurementType, double* pValue) = 0;
  // The order is voltage, current, power, which is not that of QuelmorVekMeasurementTypeEnum,
  // where current is 0 and voltage 1. Filling an array indexed by that enum therefore needs the
  // first two pointers exchanged. Time is to be had through Measure only.
  virtual HRESULT MeasureAll(double* pVolt, double* pCurr, double* pPow) = 0;
  virtual HRESULT QueryState(QuelmorVekInputStateEnum InputState, VARIANT_BOOL* InState) = 0;
  virtual HRESULT get_Memory(IQuelmorVekMemory** pVal) = 0;
  virtual HRESULT get_Programs(IQuelmorVekPrograms** pVal) = 0;
  virtual HRESULT get_Pulse(IQuelmorVekPulse** pVal) = 0;
};

// Extends the input in the same way as IQuelmorVekProgram2 extends the program: get_Item of the
// inputs returns the older type, and QueryInterface with this id leads here.
struct IQuelmorVekInput2 : IQuelmorVekInput {
  VEK_INTERFACE_IID("{DD2D2986-A1A0-48AB-A8CC-899F07B040BA}");
  using Base = IQuelmorVekInput;
  virtual HRESULT QuerySoftStartTimeMinMax(double* pMin, double* pMax) = 0;
};

// Items are looked up by name, not by number. To visit all inputs, take the count, get each name
// by its index, pass that name to get_Item, then free the name and release the input.
struct IQuelmorVekInputs : IUnknown {
  VEK_INTERFACE_IID("{49F1C8EE-B699-4B60-BFB1-A989DF7B57E1}");
  virtual HRESULT get_Count(LONG* pVal) = 0;
  virtual HRESULT get_Item(BSTR Name, IQuelmorVekInput** pVal) = 0;
  virtual HRESULT get_Name(LONG Index, BSTR* pVal) = 0;
};

// The driver session's raw I/O, for the C interface's own reads and writes
// of instrument data: they go through the same step keeping as the driver's
// exchanges, under the session lock, so that a query of the client whose
// reply comes late is never taken for the answer to a later one.
struct IQuelmorVekRawIo : IUnknown {
  // No method of the interfaces here returns this one, so it has to be asked for by its id.
  VEK_INTERFACE_IID("{13F1B42D-3745-4413-BCAD-55423E21A11A}");
  // The text as one message, a character a byte.
  virtual HRESULT WriteInstrData(BSTR data) = 0;
  // At most count characters of what the instrument sends; a piece that
  // fills the count is continued by the next read.
  virtual HRESULT ReadInstrData(LONG count, BSTR* data) = 0;
};

struct IQuelmorVek : IIviDriver {
  VEK_INTERFACE_IID("{FE13A5AF-E6E1-4F9B-95DD-BAF447B19515}");
  using Base = IIviDriver;
  virtual HRESULT get_Inputs(IQuelmorVekInputs** pVal) = 0;
  virtual HRESULT get_Trigger(IQuelmorVekTrigger** pVal) = 0;
  virtual HRESULT get_System(IQuelmorVekSystem** pVal) = 0;
  // Typed as plain IUnknown, so this header needs no VISA declarations; the client queries the
  // result for the session interface it wants and releases both.
  virtual HRESULT get_VisaSession(IUnknown** pVal) = 0;
  virtual HRESULT get_ModelType(QuelmorVekModelTypeEnum* pVal) = 0;
};

// ---- class ids -------------------------------------------------------------
inline constexpr GUID LIBID_QuelmorVekLib = vek::com::Guid("{BD6B068E-9EF4-44CE-9E47-9497DD7DA7BC}");
// A class id names an implementation and an interface id a method list, so the two are not
// interchangeable even where the names match. Being inline, these constants can be included in
// many source files without clashing at link time.
inline constexpr CLSID CLSID_QuelmorVek = vek::com::Guid("{0737AED8-3B1D-40B6-851D-B250168C2E11}");
inline constexpr CLSID CLSID_QuelmorVekInput = vek::com::Guid("{98CE9789-B125-4DD0-9AF7-893C52C2D2AD}");
inline constexpr CLSID CLSID_QuelmorVekInputs = vek::com::Guid("{C5193B75-47BE-4884-93C8-12E440C5F717}");
inline constexpr CLSID CLSID_QuelmorVekMemory = vek::com::Guid("{71C97BA2-7670-4372-AE74-19AEE824A885}");
inline constexpr CLSID CLSID_QuelmorVekPulse = vek::com::Guid("{BCF0171F-AA14-4EF2-A8B9-97CB24D5A407}");
inline constexpr CLSID CLSID_QuelmorVekSystem = vek::com::Guid("{FBE13B33-296E-44D9-9487-D5AB9C69FF1D}");
inline constexpr CLSID CLSID_QuelmorVekTrigger = vek::com::Guid("{C71EF4AC-B561-46D2-AA20-A93DB8DD1F07}");
inline constexpr CLSID CLSID_QuelmorVekProgram = vek::com::Guid("{CE9CDDA8-1F1D-4909-A724-C5F281D63DCE}");
inline constexpr CLSID CLSID_QuelmorVekPrograms = vek::com::Guid("{91E43A00-E553-4219-9D3F-B52914E181CD}");
inline constexpr CLSID CLSID_QuelmorVekStep = vek::com::Guid("{E3F2C26E-AE48-407B-B768-E2367120D5E2}");
inline constexpr CLSID CLSID_QuelmorVekSteps = vek::com::Guid("{AE86EB92-EEEE-4E63-9D41-DDD02A170808}");

// The two ProgIDs differ only in the version suffix; by COM custom the one without it stands for
// whichever version is current.
inline constexpr char16_t kQuelmorVekProgId[] = u"QuelmorVek.QuelmorVek";
inline constexpr char16_t kQuelmorVekProgIdVersioned[] = u"QuelmorVek.QuelmorVek.1";
