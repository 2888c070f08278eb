// The instrument functions: each walks from the session's driver root to the
// object it needs, sets or calls members in a fixed order and returns.
#include "frame.h"
#include "text.h"

using vek::com::Bstr;
using vek::com::ComPtr;

namespace quvek {
namespace {

// Sets one channel property; the value crosses as the property's own type.
template <class Arg, class Value>
ViStatus SetChannel(ViSession vi, const ViChar* channelName, HRESULT (IQuelmorVekInput::*put)(Arg), Value value) {
  // Arg is deduced from the property's put member and Value from the caller's argument, so one
  // template serves enumerations, LONG, double and VARIANT_BOOL. The cast to Arg converts without
  // a range check: put_Function given 3 receives the enumeration value 3, defined or not.
  return CallDriver<IQuelmorVek>(vi, [&](IQuelmorVek* root) {
    auto channel = Channel(root, channelName);
    ThrowIfFailed<ComError>((channel.Get()->*put)(static_cast<Arg>(value)));
  });
}

// Mode first, level second, each on a walk of its own; a failed first call
// leaves the second unmade.
template <class ModeArg, class ModeValue>
ViStatus SetProtection(ViSession vi, const ViChar* channelName, HRESULT (IQuelmorVekInput::*putMode)(ModeArg),
                       ModeValue mode, HRESULT (IQuelmorVekInput::*putLevel)(double), double level) {
  // Both puts run inside one CallDriver, so they share one session reference and one root, and the
  // first ComError ends the body and supplies the status.
  return CallDriver<IQuelmorVek>(vi, [&](IQuelmorVek* root) {
    ThrowIfFailed<ComError>((Channel(root, channelName).Get()->*putMode)(static_cast<ModeArg>(mode)));
    // If this put fails, the mode set above stays changed; nothing here restores it.
    ThrowIfFailed<ComError>((Channel(root, channelName).Get()->*putLevel)(level));
  });
}

template <class Sub, class Body>
ViStatus OnChannelPart(ViSession vi, const ViChar* channelName, HRESULT (IQuelmorVekInput::*getter)(Sub**),
                       Body&& body) {
  // Sub is deduced from the getter, so callers need not name the interface as a template argument.
  // channel and part are locals that hold both objects until the body returns; the body must not
  // keep the raw pointer beyond that.
  return CallDriver<IQuelmorVek>(vi, [&](IQuelmorVek* root) {
    auto channel = Channel(root, channelName);
    // A getter that succeeds but yields null is turned into E_POINTER by Fetch, so the body can
    // use its pointer without a test.
    auto part = Fetch(channel.Get(), getter);
    body(part.Get());
  });
}

template <class Body>
ViStatus OnChannel(ViSession vi, const ViChar* channelName, Body&& body) {
  // For work that needs the channel's own methods; SetChannel covers the single-property case. The
  // body must report failure by throwing, since CallDriver ignores a returned value.
  return CallDriver<IQuelmorVek>(vi, [&](IQuelmorVek* root) {
    auto channel = Channel(root, channelName);
    body(channel.Get());
  });
}

using MinMax = HRESULT (IQuelmorVekInput::*)(double*, double*);

ViStatus QueryMinMax(ViSession vi, const ViChar* channelName, MinMax query, ViReal64* minValue, ViReal64* maxValue) {
  // CallDriver tests the handle again, but the test is needed here first so that a bad handle wins
  // over a null pointer.
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  if (AnyNull(minValue, maxValue)) return VI_ERROR_USER_BUF;
  // The caller's pointers go straight to the driver, so unlike in quvek_Measure there is no local
  // holding the results back if the call fails.
  return OnChannel(vi, channelName,
                   [&](IQuelmorVekInput* channel) { ThrowIfFailed<ComError>((channel->*query)(minValue, maxValue)); });
}

// Walks programs, program, steps, step. Each Fetch throws ComError on failure or on a null object,
// so this must be called inside a CallDriver body, which catches it. The numbers cross unchanged:
// program 2, step 5 asks for item 2 and then for item 5 of its steps. The intermediate references
// are released on return, while the returned pointer keeps its own reference to the step.
ComPtr<IQuelmorVekStep> ProgramStep(IQuelmorVekPrograms* programs, ViInt32 programNumber, ViInt32 stepNumber) {
  auto program = Fetch(programs, &IQuelmorVekPrograms::get_Item, static_cast<LONG>(programNumber));
  auto steps = Fetch(program.Get(), &IQuelmorVekProgram::get_Steps);
  return Fetch(steps.Get(), &IQuelmorVekSteps::get_Item, static_cast<LONG>(stepNumber));
}

VARIANT_BOOL Bool(ViBoolean value) { return static_cast<VARIANT_BOOL>(value); }

// Method is a member of IQuelmorVekTrigger without arguments. The trigger object hangs from the
// root, not from a channel, which is why the functions built on this take no channel name.
template <class Method>
ViStatus Trigger(ViSession vi, Method method) {
  return CallDriver<IQuelmorVek>(vi, [&](IQuelmorVek* root) {
    auto trigger = Fetch(root, &IQuelmorVek::get_Trigger);
    ThrowIfFailed<ComError>((trigger.Get()->*method)());
  });
}

}  // namespace
}  // namespace quvek

using namespace quvek;

// ---- channel settings ------------------------------------------------------

ViStatus quvek_ConfigureFunction(ViSession vi, ViChar channelName[], ViInt32 function) {
  // The same property is behind QUVEK_ATTR_FUNCTION in the attribute table, so this call and
  // quvek_SetAttributeViInt32 change one setting.
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_Function, function);
}
ViStatus quvek_ConfigureCurrentRange(ViSession vi, ViChar channelName[], ViInt32 range) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_CurrentRange, range);
}
ViStatus quvek_ConfigureVoltageRange(ViSession vi, ViChar channelName[], ViInt32 range) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_VoltageRange, range);
}
ViStatus quvek_ConfigureCurrentLimit(ViSession vi, ViChar channelName[], ViReal64 currentLimit) {
  // The value is passed as given. The limits can be read beforehand with
  // quvek_QueryCurrentLimitMinMax, but nothing here compares against them.
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_CurrentLimit, currentLimit);
}
ViStatus quvek_ConfigurePowerLimit(ViSession vi, ViChar channelName[], ViReal64 powerLimit) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_PowerLimit, powerLimit);
}
ViStatus quvek_ConfigureVoltageLevel(ViSession vi, ViChar channelName[], ViReal64 voltageLevel) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_VoltageLevel, voltageLevel);
}
ViStatus quvek_ConfigureConductance(ViSession vi, ViChar channelName[], ViReal64 conductance) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_Conductance, conductance);
}
ViStatus quvek_ConfigureOCP(ViSession vi, ViChar channelName[], ViInt32 behavior, ViReal64 OCP) {
  return SetProtection(vi, channelName, &IQuelmorVekInput::put_OCPBehavior, behavior, &IQuelmorVekInput::put_OCP, OCP);
}
ViStatus quvek_ConfigureOPP(ViSession vi, ViChar channelName[], ViInt32 behavior, ViReal64 OPP) {
  return SetProtection(vi, channelName, &IQuelmorVekInput::put_OPPBehavior, behavior, &IQuelmorVekInput::put_OPP, OPP);
}
ViStatus quvek_ConfigureUVP(ViSession vi, ViChar channelName[], ViBoolean enabled, ViReal64 UVP) {
  // Here the mode is an on/off flag instead of a behavior number. The level is sent in both cases,
  // so passing enabled as false still leads to the put_UVP call.
  return SetProtection(vi, channelName, &IQuelmorVekInput::put_UVPEnabled, enabled, &IQuelmorVekInput::put_UVP, UVP);
}
ViStatus quvek_ConfigureInputEnabled(ViSession vi, ViChar channelName[], ViBoolean enabled) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_Enabled, enabled);
}
ViStatus quvek_ConfigureShortEnabled(ViSession vi, ViChar channelName[], ViBoolean enabled) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_Short, enabled);
}
ViStatus quvek_ConfigureTriggeredCurrentLimit(ViSession vi, ViChar channelName[], ViReal64 currentLimit) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_TriggeredCurrentLimit, currentLimit);
}
ViStatus quvek_ConfigureTriggeredConductance(ViSession vi, ViChar channelName[], ViReal64 conductance) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_TriggeredConductance, conductance);
}
ViStatus quvek_ConfigureTriggeredInputEnabled(ViSession vi, ViChar channelName[], ViBoolean enabled) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_TriggeredEnabled, enabled);
}
ViStatus quvek_ConfigureSynchronizeEnabled(ViSession vi, ViChar channelName[], ViBoolean enabled) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_Synchronized, enabled);
}
ViStatus quvek_ConfigureCutoffTimer(ViSession vi, ViChar channelName[], ViInt32 cutoffTimer) {
  // A whole number that crosses as LONG with no unit conversion, whereas the soft start time below
  // is a double.
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_CutoffTimer, cutoffTimer);
}
ViStatus quvek_ConfigureSoftStartTime(ViSession vi, ViChar channelName[], ViReal64 softStartTime) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_SoftStartTime, softStartTime);
}
ViStatus quvek_ConfigureTrTf(ViSession vi, ViChar channelName[], ViReal64 trTf) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_TrTf, trTf);
}
ViStatus quvek_ConfigureCountTimeEnabled(ViSession vi, ViChar channelName[], ViBoolean enabled) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_CountTime, enabled);
}
ViStatus quvek_ConfigureResponse(ViSession vi, ViChar channelName[], ViInt32 response) {
  return SetChannel(vi, channelName, &IQuelmorVekInput::put_Response, response);
}

// ---- pulse, memory and programs ----------------------------------------------

ViStatus quvek_ConfigureCurrentPulse(ViSession vi, ViChar channelName[], ViReal64 value1, ViReal64 value2,
                                     ViReal64 frequency, ViReal64 dutyCycle) {
  // All four values go in one driver call, so there is no sequence of puts that could stop
  // halfway. Switching the pulse on is a separate call, quvek_ConfigurePulseEnabled.
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Pulse, [&](IQuelmorVekPulse* pulse) {
    ThrowIfFailed<ComError>(pulse->ConfigureCurrentPulse(value1, value2, frequency, dutyCycle));
  });
}
ViStatus quvek_ConfigureConductancePulse(ViSession vi, ViChar channelName[], ViReal64 value1, ViReal64 value2,
                                         ViReal64 frequency, ViReal64 dutyCycle) {
  // Same argument order as for the current pulse, but the values go to the conductance method of
  // the same pulse object.
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Pulse, [&](IQuelmorVekPulse* pulse) {
    ThrowIfFailed<ComError>(pulse->ConfigureConductancePulse(value1, value2, frequency, dutyCycle));
  });
}
ViStatus quvek_ConfigurePulseEnabled(ViSession vi, ViChar channelName[], ViBoolean enabled) {
  // Reaches the same flag as QUVEK_ATTR_PULSE_ENABLED, whose accessors also go through get_Pulse.
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Pulse,
                       [&](IQuelmorVekPulse* pulse) { ThrowIfFailed<ComError>(pulse->put_Enabled(Bool(enabled))); });
}
ViStatus quvek_RecallMemory(ViSession vi, ViChar channelName[], ViInt32 memoryNumber) {
  // The memory object belongs to the named channel, and the number is passed on without a range
  // check.
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Memory,
                       [&](IQuelmorVekMemory* memory) { ThrowIfFailed<ComError>(memory->Recall(memoryNumber)); });
}
ViStatus quvek_StoreMemory(ViSession vi, ViChar channelName[], ViInt32 memoryNumber) {
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Memory,
                       [&](IQuelmorVekMemory* memory) { ThrowIfFailed<ComError>(memory->Store(memoryNumber)); });
}
ViStatus quvek_RecallABC(ViSession vi, ViChar channelName[], ViInt32 memoryNumber) {
  // RecallABC and StoreABC use the same memory object as Recall and Store but distinct methods, so
  // the two pairs are not interchangeable.
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Memory,
                       [&](IQuelmorVekMemory* memory) { ThrowIfFailed<ComError>(memory->RecallABC(memoryNumber)); });
}
ViStatus quvek_StoreABC(ViSession vi, ViChar channelName[], ViInt32 memoryNumber) {
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Memory,
                       [&](IQuelmorVekMemory* memory) { ThrowIfFailed<ComError>(memory->StoreABC(memoryNumber)); });
}
ViStatus quvek_ProgramAllClear(ViSession vi, ViChar channelName[]) {
  // Clear acts on the program collection, so no program number is involved and no single program
  // is fetched.
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Programs,
                       [&](IQuelmorVekPrograms* programs) { ThrowIfFailed<ComError>(programs->Clear()); });
}
ViStatus quvek_ProgramExecute(ViSession vi, ViChar channelName[], ViInt32 programNumber, ViInt32 state) {
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Programs, [&](IQuelmorVekPrograms* programs) {
    ThrowIfFailed<ComError>(programs->Execute(programNumber, static_cast<QuelmorVekExecutionStateEnum>(state)));
  });
}
ViStatus quvek_ProgramConfigure(ViSession vi, ViChar channelName[], ViInt32 programNumber, ViInt32 mode,
                                ViInt32 stepCount, ViInt32 currentRange, ViInt32 voltageRange, ViInt32 loop,
                                ViBoolean lastInputEnabled, ViReal64 lastInputValue, ViReal64 time,
                                ViInt32 chainTo) {
  // The properties are put on one program object, and Send comes last, after all the puts have
  // succeeded. A failed put throws and skips the rest: if put_Loop fails, the mode, the step count
  // and the two ranges are already set, while the later properties and Send are left undone.
  // Nothing here restores the earlier values.
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Programs, [&](IQuelmorVekPrograms* programs) {
    auto program = Fetch(programs, &IQuelmorVekPrograms::get_Item, static_cast<LONG>(programNumber));
    ThrowIfFailed<ComError>(program->put_Mode(static_cast<QuelmorVekProgramModeEnum>(mode)));
    ThrowIfFailed<ComError>(program->put_StepCount(stepCount));
    ThrowIfFailed<ComError>(program->put_CurrentRange(static_cast<QuelmorVekRangeTypeEnum>(currentRange)));
    ThrowIfFailed<ComError>(program->put_VoltageRange(static_cast<QuelmorVekRangeTypeEnum>(voltageRange)));
    ThrowIfFailed<ComError>(program->put_Loop(loop));
    ThrowIfFailed<ComError>(program->put_LastInputEnabled(Bool(lastInputEnabled)));
    ThrowIfFailed<ComError>(program->put_LastInputValue(lastInputValue));
    ThrowIfFailed<ComError>(program->put_Time(time));
    ThrowIfFailed<ComError>(program->put_ChainTo(chainTo));
    // A property added to this function must be put above this line, or Send runs before it is
    // set.
    ThrowIfFailed<ComError>(program->Send());
  });
}
ViStatus quvek_ProgramSendNormalStep(ViSession vi, ViChar channelName[], ViInt32 programNumber, ViInt32 stepNumber,
                                     ViReal64 value, ViReal64 time, ViBoolean ramp, ViBoolean inputEnabled,
                                     ViBoolean shortEnabled, ViBoolean trigger, ViBoolean pause) {
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Programs, [&](IQuelmorVekPrograms* programs) {
    // ProgramStep is called once, so the seven puts and Send act on the same step object.
    auto step = ProgramStep(programs, programNumber, stepNumber);
    ThrowIfFailed<ComError>(step->put_Value(value));
    ThrowIfFailed<ComError>(step->put_Time(time));
    ThrowIfFailed<ComError>(step->put_Ramp(Bool(ramp)));
    ThrowIfFailed<ComError>(step->put_Enabled(Bool(inputEnabled)));
    ThrowIfFailed<ComError>(step->put_Short(Bool(shortEnabled)));
    ThrowIfFailed<ComError>(step->put_Trigger(Bool(trigger)));
    ThrowIfFailed<ComError>(step->put_Pause(Bool(pause)));
    ThrowIfFailed<ComError>(step->Send());
  });
}
ViStatus quvek_ProgramSendFastStep(ViSession vi, ViChar channelName[], ViInt32 programNumber, ViInt32 stepNumber,
                                   ViReal64 value, ViReal64 time, ViBoolean trigger) {
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Programs, [&](IQuelmorVekPrograms* programs) {
    // A fast step sets value, time and trigger alone. Ramp, Enabled, Short and Pause are not
    // written here, so this function leaves them as the step object has them.
    auto step = ProgramStep(programs, programNumber, stepNumber);
    ThrowIfFailed<ComError>(step->put_Value(value));
    ThrowIfFailed<ComError>(step->put_Time(time));
    ThrowIfFailed<ComError>(step->put_Trigger(Bool(trigger)));
    ThrowIfFailed<ComError>(step->Send());
  });
}

// ---- queries and actions on a channel --------------------------------------

ViStatus quvek_QueryCurrentLimitMinMax(ViSession vi, ViChar channelName[], ViReal64* minValue, ViReal64* maxValue) {
  // The member pointer selects the quantity; QueryMinMax does the handle and pointer tests for all
  // eight of these queries.
  return QueryMinMax(vi, channelName, &IQuelmorVekInput::QueryCurrentLimitMinMax, minValue, maxValue);
}
ViStatus quvek_QueryPowerLimitMinMax(ViSession vi, ViChar channelName[], ViReal64* minValue, ViReal64* maxValue) {
  return QueryMinMax(vi, channelName, &IQuelmorVekInput::QueryPowerLimitMinMax, minValue, maxValue);
}
ViStatus quvek_QueryVoltageLevelMinMax(ViSession vi, ViChar channelName[], ViReal64* minValue, ViReal64* maxValue) {
  return QueryMinMax(vi, channelName, &IQuelmorVekInput::QueryVoltageLevelMinMax, minValue, maxValue);
}
ViStatus quvek_QueryConductanceMinMax(ViSession vi, ViChar channelName[], ViReal64* minValue, ViReal64* maxValue) {
  return QueryMinMax(vi, channelName, &IQuelmorVekInput::QueryConductanceMinMax, minValue, maxValue);
}
ViStatus quvek_QueryOcpMinMax(ViSession vi, ViChar channelName[], ViReal64* minValue, ViReal64* maxValue) {
  return QueryMinMax(vi, channelName, &IQuelmorVekInput::QueryOcpMinMax, minValue, maxValue);
}
ViStatus quvek_QueryOppMinMax(ViSession vi, ViChar channelName[], ViReal64* minValue, ViReal64* maxValue) {
  return QueryMinMax(vi, channelName, &IQuelmorVekInput::QueryOppMinMax, minValue, maxValue);
}
ViStatus quvek_QueryUvpMinMax(ViSession vi, ViChar channelName[], ViReal64* minValue, ViReal64* maxValue) {
  return QueryMinMax(vi, channelName, &IQuelmorVekInput::QueryUvpMinMax, minValue, maxValue);
}
ViStatus quvek_QuerySlewRateMinMax(ViSession vi, ViChar channelName[], ViReal64* minValue, ViReal64* maxValue) {
  // The slew rate itself is set through QUVEK_ATTR_SLEW_RATE with quvek_SetAttributeViReal64.
  return QueryMinMax(vi, channelName, &IQuelmorVekInput::QuerySlewRateMinMax, minValue, maxValue);
}
ViStatus quvek_QueryInputState(ViSession vi, ViChar channelName[], ViInt32 inputState, ViBoolean* inState) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  if (!inState) return VI_ERROR_USER_BUF;
  return OnChannel(vi, channelName, [&](IQuelmorVekInput* channel) {
    // The answer is taken in a VARIANT_BOOL and turned into VI_TRUE or VI_FALSE by a zero test,
    // because VARIANT_TRUE is -1 while VI_TRUE is 1. On failure *inState keeps its old value.
    VARIANT_BOOL answer = VARIANT_FALSE;
    ThrowIfFailed<ComError>(channel->QueryState(static_cast<QuelmorVekInputStateEnum>(inputState), &answer));
    *inState = answer ? VI_TRUE : VI_FALSE;
  });
}
ViStatus quvek_ResetInputProtection(ViSession vi, ViChar channelName[]) {
  return OnChannel(vi, channelName,
                   [](IQuelmorVekInput* channel) { ThrowIfFailed<ComError>(channel->ResetInputProtection()); });
}
ViStatus quvek_Measure(ViSession vi, ViChar channelName[], ViInt32 measurementType, ViReal64* measurement) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  if (!measurement) return VI_ERROR_USER_BUF;
  return OnChannel(vi, channelName, [&](IQuelmorVekInput* channel) {
    // *measurement is written after the call succeeds, so a failed measurement leaves the caller's
    // variable untouched.
    double value = 0.0;
    ThrowIfFailed<ComError>(channel->Measure(static_cast<QuelmorVekMeasurementTypeEnum>(measurementType), &value));
    *measurement = value;
  });
}
ViStatus quvek_MeasureAll(ViSession vi, ViChar channelName[], ViReal64* measurementVoltage,
                          ViReal64* measurementCurrent, ViReal64* measurementPower) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  // All three outputs are required, so a caller who wants one quantity should use quvek_Measure.
  if (AnyNull(measurementVoltage, measurementCurrent, measurementPower)) return VI_ERROR_USER_BUF;
  return OnChannel(vi, channelName, [&](IQuelmorVekInput* channel) {
    ThrowIfFailed<ComError>(channel->MeasureAll(measurementVoltage, measurementCurrent, measurementPower));
  });
}
ViStatus quvek_QueryProgramExecutionState(ViSession vi, ViChar channelName[], ViInt32* executionState,
                                          ViInt32* programNumber, ViInt32* stepNumber, ViInt32* loop,
                                          ViReal64* elapsedTime) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  // A single null among the five pointers refuses the call before the driver is asked.
  if (AnyNull(executionState, programNumber, stepNumber, loop, elapsedTime)) return VI_ERROR_USER_BUF;
  return OnChannelPart(vi, channelName, &IQuelmorVekInput::get_Programs, [&](IQuelmorVekPrograms* programs) {
    // Locals of the driver's own types are needed, since pointers to ViInt32 cannot stand in for
    // pointers to the enumeration. The caller's five variables are assigned together after
    // success, so a failed query does not leave them half updated.
    QuelmorVekExecutionStateEnum state{};
    LONG program = 0;
    LONG step = 0;
    LONG loops = 0;
    double elapsed = 0.0;
    ThrowIfFailed<ComError>(programs->QueryExecutionState(&state, &program, &step, &loops, &elapsed));
    *executionState = state;
    *programNumber = program;
    *stepNumber = step;
    *loop = loops;
    *elapsedTime = elapsed;
  });
}

// ---- trigger and channel names ---------------------------------------------

ViStatus quvek_Initiate(ViSession vi) { return Trigger(vi, &IQuelmorVekTrigger::Initiate); }
ViStatus quvek_Abort(ViSession vi) { return Trigger(vi, &IQuelmorVekTrigger::Abort); }
ViStatus quvek_SendSoftwareTrigger(ViSession vi) { return Trigger(vi, &IQuelmorVekTrigger::SendSoftwareTrigger); }

ViStatus quvek_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar channelString[]) {
  if (BadHandle(vi)) return VI_ERROR_INV_OBJECT;
  if (!channelString) return VI_ERROR_USER_BUF;
  // Names are looked up in the collection by index, without fetching the channel itself. index is
  // passed on unchanged, and a failure the driver reports for it becomes the returned status.
  return CallDriver<IQuelmorVek>(vi, [&](IQuelmorVek* root) {
    auto inputs = Fetch(root, &IQuelmorVek::get_Inputs);
    Bstr name;
    // A failure throws before the copy below, so channelString is then left as it was.
    ThrowIfFailed<ComError>(inputs->get_Name(index, name.GetAddressOf()));
    CopyToCallerBuffer(channelString, name.Utf8(), bufferSize);
  });
}
