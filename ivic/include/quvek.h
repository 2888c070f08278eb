#ifndef QUVEK_H
#define QUVEK_H
/* quvek_64: the C interface of the QuelmorVek electronic-load driver.
 *
 * Every function returns a ViStatus: 0 on success, a negative IVI-C or VISA
 * error code on failure (quvek_error_message turns any code into text).
 * Text arguments and results are UTF-8. Output buffers without a size
 * argument must hold 256 bytes.
 *
 * Programs sharing an instrument: sessions of several programs on one
 * instrument take turns, one exchange at a time (a setting with its status
 * poll, a query with its reply), so none takes another's reply or error. A
 * query written with quvek_WriteInstrData keeps the turn until
 * quvek_ReadInstrData has read its reply, for at most the session's time-out.
 * quvek_LockSession orders the threads of one program only.
 *
 * What no link can tell: replies are matched to queries by their order alone;
 * nothing in a reply names its query. A line the instrument sends of its own
 * accord after a query went out and before the reply came is taken as the
 * reply when it reads as one. The true reply then comes late and, when the
 * next query has already gone out, answers that one instead: while calls
 * follow each other faster than the instrument answers, each call returns
 * the answer of the call before it. It ends at the first pause (once the late
 * reply has arrived before the next query goes out, the driver drops it and
 * gets back in step, and that call gets its own answer), or at a query whose
 * reply has another shape (that call fails with IVI_ERROR_UNEXPECTED_RESPONSE,
 * the next one is in step). After a value it cannot trust, a program waits
 * longer than the instrument takes to answer before it asks again. */

/* ---- VISA types ---------------------------------------------------------- */
/* The suite's own VISA type header, installed beside this one. */
#include "visatype.h"

#if defined(__GNUC__)
#define QUVEK_API __attribute__((visibility("default")))
#else
#define QUVEK_API
#endif

/* ---- status codes -------------------------------------------------------- */
#define QUVEK_STATUS(x) ((ViStatus)(x))
#ifndef VI_ERROR_INV_OBJECT
#define VI_ERROR_INV_OBJECT QUVEK_STATUS(0xBFFF000EUL)
#endif
#define VI_ERROR_TMO QUVEK_STATUS(0xBFFF0015UL)
#define VI_ERROR_IO QUVEK_STATUS(0xBFFF003EUL)
#define VI_ERROR_USER_BUF QUVEK_STATUS(0xBFFF0071UL)
#define VI_ERROR_CONN_LOST QUVEK_STATUS(0xBFFF00A6UL)
#define IVI_WARN_NSUP_ID_QUERY QUVEK_STATUS(0x3FFA0065UL)
#define IVI_WARN_NSUP_RESET QUVEK_STATUS(0x3FFA0066UL)
#define IVI_WARN_NSUP_SELF_TEST QUVEK_STATUS(0x3FFA0067UL)
#define IVI_WARN_NSUP_ERROR_QUERY QUVEK_STATUS(0x3FFA0068UL)
#define IVI_WARN_NSUP_REV_QUERY QUVEK_STATUS(0x3FFA0069UL)
#define IVI_ERROR_CANNOT_RECOVER QUVEK_STATUS(0xBFFA0000UL)
#define IVI_ERROR_INSTRUMENT_STATUS QUVEK_STATUS(0xBFFA0001UL)
#define IVI_ERROR_INVALID_ATTRIBUTE QUVEK_STATUS(0xBFFA000CUL)
#ifndef IVI_ERROR_INVALID_VALUE
#define IVI_ERROR_INVALID_VALUE QUVEK_STATUS(0xBFFA0010UL)
#endif
#define IVI_ERROR_NOT_INITIALIZED QUVEK_STATUS(0xBFFA001DUL)
#define IVI_ERROR_UNKNOWN_CHANNEL_NAME QUVEK_STATUS(0xBFFA0020UL)
#ifndef IVI_ERROR_OUT_OF_MEMORY
#define IVI_ERROR_OUT_OF_MEMORY QUVEK_STATUS(0xBFFA0056UL)
#endif
#ifndef IVI_ERROR_UNEXPECTED_RESPONSE
#define IVI_ERROR_UNEXPECTED_RESPONSE QUVEK_STATUS(0xBFFA0059UL)
#endif
#define IVI_ERROR_CANNOT_CREATE_LOCK QUVEK_STATUS(0xBFFA1198UL)

/* ---- attribute identifiers ----------------------------------------------- */
#define IVI_ATTR_RANGE_CHECK 1050002UL
#define IVI_ATTR_QUERY_INSTRUMENT_STATUS 1050003UL
#define IVI_ATTR_CACHE 1050004UL
#define IVI_ATTR_SIMULATE 1050005UL
#define IVI_ATTR_RECORD_COERCIONS 1050006UL
#define IVI_ATTR_DRIVER_SETUP 1050007UL
#define IVI_ATTR_INTERCHANGE_CHECK 1050021UL
#define IVI_ATTR_CHANNEL_COUNT 1050203UL
#define IVI_ATTR_SPECIFIC_DRIVER_PREFIX 1050302UL
#define IVI_ATTR_IO_RESOURCE_DESCRIPTOR 1050304UL
#define IVI_ATTR_LOGICAL_NAME 1050305UL
#define IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327UL
#define IVI_ATTR_GROUP_CAPABILITIES 1050401UL
#define IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510UL
#define IVI_ATTR_INSTRUMENT_MANUFACTURER 1050511UL
#define IVI_ATTR_INSTRUMENT_MODEL 1050512UL
#define IVI_ATTR_SPECIFIC_DRIVER_VENDOR 1050513UL
#define IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION 1050514UL
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION 1050515UL
#define IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION 1050516UL
#define IVI_ATTR_SPECIFIC_DRIVER_REVISION 1050551UL

#define QUVEK_ATTR_MODEL_TYPE 1150001UL
#define QUVEK_ATTR_FUNCTION 1150002UL
#define QUVEK_ATTR_CURRENT_RANGE 1150004UL
#define QUVEK_ATTR_VOLTAGE_RANGE 1150005UL
#define QUVEK_ATTR_OCP_BEHAVIOR 1150006UL
#define QUVEK_ATTR_OPP_BEHAVIOR 1150007UL
#define QUVEK_ATTR_CUTOFF_TIMER 1150008UL
#define QUVEK_ATTR_RESPONSE 1150009UL
#define QUVEK_ATTR_CURRENT_LIMIT 1150101UL
#define QUVEK_ATTR_OCP 1150102UL
#define QUVEK_ATTR_POWER_LIMIT 1150103UL
#define QUVEK_ATTR_OPP 1150104UL
#define QUVEK_ATTR_VOLTAGE_LEVEL 1150105UL
#define QUVEK_ATTR_UVP 1150106UL
#define QUVEK_ATTR_CONDUCTANCE 1150107UL
#define QUVEK_ATTR_TRIGGERED_CURRENT_LIMIT 1150108UL
#define QUVEK_ATTR_TRIGGERED_CONDUCTANCE 1150109UL
#define QUVEK_ATTR_SOFT_START_TIME 1150110UL
#define QUVEK_ATTR_TRTF 1150111UL
#define QUVEK_ATTR_SLEW_RATE 1150112UL
#define QUVEK_ATTR_SYNCHRONIZED 1150201UL
#define QUVEK_ATTR_UVP_ENABLED 1150202UL
#define QUVEK_ATTR_INPUT_ENABLED 1150203UL
#define QUVEK_ATTR_SHORT_ENABLED 1150204UL
#define QUVEK_ATTR_TRIGGERED_INPUT_ENABLED 1150205UL
#define QUVEK_ATTR_COUNT_TIME_ENABLED 1150206UL
#define QUVEK_ATTR_PULSE_ENABLED 1150207UL

/* ---- attribute and parameter values -------------------------------------- */
#define QUVEK_VAL_MODEL_TYPE_UNKNOWN 0
#define QUVEK_VAL_MODEL_TYPE_8T 16
#define QUVEK_VAL_MODEL_TYPE_8TK 17
#define QUVEK_VAL_MODEL_TYPE_6T 32
#define QUVEK_VAL_MODEL_TYPE_6TA 33
#define QUVEK_VAL_MODEL_TYPE_0Y 34
#define QUVEK_VAL_MODEL_TYPE_6TL 35
#define QUVEK_VAL_MODEL_TYPE_6TK 36

#define QUVEK_VAL_FUNCTION_CC 1
#define QUVEK_VAL_FUNCTION_CR 2
#define QUVEK_VAL_FUNCTION_CV 3
#define QUVEK_VAL_FUNCTION_CP 4
#define QUVEK_VAL_FUNCTION_CCCV 5
#define QUVEK_VAL_FUNCTION_CRCV 6

#define QUVEK_VAL_RANGE_LOW 0
#define QUVEK_VAL_RANGE_MEDIUM 1
#define QUVEK_VAL_RANGE_HIGH 2

#define QUVEK_VAL_PROTECTION_LIMIT 0
#define QUVEK_VAL_PROTECTION_TRIP 1

#define QUVEK_VAL_PROGRAM_MODE_CC 1
#define QUVEK_VAL_PROGRAM_MODE_CR 2
#define QUVEK_VAL_PROGRAM_MODE_CV 3
#define QUVEK_VAL_PROGRAM_MODE_CP 4

#define QUVEK_VAL_EXECUTION_RUN 1
#define QUVEK_VAL_EXECUTION_STOP 2
#define QUVEK_VAL_EXECUTION_PAUSE 3
#define QUVEK_VAL_EXECUTION_CONTINUE 4
#define QUVEK_VAL_EXECUTION_TRIGGERED_RUN 5

#define QUVEK_VAL_MEASURE_CURRENT 0
#define QUVEK_VAL_MEASURE_VOLTAGE 1
#define QUVEK_VAL_MEASURE_POWER 2
#define QUVEK_VAL_MEASURE_TIME 3

#define QUVEK_VAL_INPUT_UNREGULATED 0
#define QUVEK_VAL_INPUT_CC 1
#define QUVEK_VAL_INPUT_CR 2
#define QUVEK_VAL_INPUT_CV 3
#define QUVEK_VAL_INPUT_CP 4
#define QUVEK_VAL_INPUT_OCP 5
#define QUVEK_VAL_INPUT_OVP 6
#define QUVEK_VAL_INPUT_UVP 7
#define QUVEK_VAL_INPUT_OPP 8
#define QUVEK_VAL_INPUT_OTP 9
#define QUVEK_VAL_INPUT_REVERSE_VOLTAGE 10

#ifdef __cplusplus
extern "C" {
#endif

/* ---- sessions and utility functions -------------------------------------- */
QUVEK_API ViStatus _VI_FUNC quvek_init(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice,
                                       ViSession* instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery, ViBoolean resetDevice,
                                                  ViString optionString, ViSession* instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_close(ViSession instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_reset(ViSession instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_ResetWithDefaults(ViSession instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_Disable(ViSession instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_InvalidateAllAttributes(ViSession instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_revision_query(ViSession instrumentHandle, ViChar instrumentDriverRevision[],
                                                 ViChar firmwareRevision[]);
/* A result that does not fit a ViInt16 is reported as the nearest ViInt16, never as 0 (pass). */
QUVEK_API ViStatus _VI_FUNC quvek_self_test(ViSession instrumentHandle, ViInt16* selfTestResult,
                                            ViChar selfTestMessage[]);
QUVEK_API ViStatus _VI_FUNC quvek_error_query(ViSession instrumentHandle, ViInt32* errorCode, ViChar errorMessage[]);
QUVEK_API ViStatus _VI_FUNC quvek_error_message(ViSession instrumentHandle, ViStatus errorCode,
                                                ViChar errorMessage[]);
QUVEK_API ViStatus _VI_FUNC quvek_GetError(ViSession instrumentHandle, ViStatus* code, ViInt32 bufferSize,
                                           ViChar description[]);
QUVEK_API ViStatus _VI_FUNC quvek_ClearError(ViSession instrumentHandle);
/* A lock private to the session, for callers that share a session between
 * threads; not recursive. With a flag, lock and unlock act once per caller. */
QUVEK_API ViStatus _VI_FUNC quvek_LockSession(ViSession instrumentHandle, ViBoolean* callerHasLock);
QUVEK_API ViStatus _VI_FUNC quvek_UnlockSession(ViSession instrumentHandle, ViBoolean* callerHasLock);
/* Raw I/O, byte for byte: the write sends writeBuffer up to its NUL; the read
 * stores at most number_ofBytesToRead bytes (a NUL follows when there is room)
 * and their count. */
QUVEK_API ViStatus _VI_FUNC quvek_WriteInstrData(ViSession instrumentHandle, ViChar writeBuffer[]);
QUVEK_API ViStatus _VI_FUNC quvek_ReadInstrData(ViSession instrumentHandle, ViInt32 number_ofBytesToRead,
                                                ViChar readBuffer[], ViInt32* numBytesRead);

/* ---- attributes ---------------------------------------------------------- */
QUVEK_API ViStatus _VI_FUNC quvek_GetAttributeViInt32(ViSession instrumentHandle, ViChar channelName[],
                                                      ViAttr attributeID, ViInt32* attributeValue);
QUVEK_API ViStatus _VI_FUNC quvek_GetAttributeViReal64(ViSession instrumentHandle, ViChar channelName[],
                                                       ViAttr attributeID, ViReal64* attributeValue);
QUVEK_API ViStatus _VI_FUNC quvek_GetAttributeViBoolean(ViSession instrumentHandle, ViChar channelName[],
                                                        ViAttr attributeID, ViBoolean* attributeValue);
QUVEK_API ViStatus _VI_FUNC quvek_GetAttributeViSession(ViSession instrumentHandle, ViChar channelName[],
                                                        ViAttr attributeID, ViSession* attributeValue);
QUVEK_API ViStatus _VI_FUNC quvek_GetAttributeViString(ViSession instrumentHandle, ViChar channelName[],
                                                       ViAttr attributeID, ViInt32 bufferSize,
                                                       ViChar attributeValue[]);
QUVEK_API ViStatus _VI_FUNC quvek_SetAttributeViInt32(ViSession instrumentHandle, ViChar channelName[],
                                                      ViAttr attributeID, ViInt32 attributeValue);
QUVEK_API ViStatus _VI_FUNC quvek_SetAttributeViReal64(ViSession instrumentHandle, ViChar channelName[],
                                                       ViAttr attributeID, ViReal64 attributeValue);
QUVEK_API ViStatus _VI_FUNC quvek_SetAttributeViBoolean(ViSession instrumentHandle, ViChar channelName[],
                                                        ViAttr attributeID, ViBoolean attributeValue);
QUVEK_API ViStatus _VI_FUNC quvek_SetAttributeViSession(ViSession instrumentHandle, ViChar channelName[],
                                                        ViAttr attributeID, ViSession attributeValue);
QUVEK_API ViStatus _VI_FUNC quvek_SetAttributeViString(ViSession instrumentHandle, ViChar channelName[],
                                                       ViAttr attributeID, ViChar attributeValue[]);

/* ---- channel settings (a null or empty channelName: the first channel) ---- */
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureFunction(ViSession instrumentHandle, ViChar channelName[], ViInt32 function);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureCurrentRange(ViSession instrumentHandle, ViChar channelName[], ViInt32 range);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureVoltageRange(ViSession instrumentHandle, ViChar channelName[], ViInt32 range);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureCurrentLimit(ViSession instrumentHandle, ViChar channelName[],
                                                        ViReal64 currentLimit);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigurePowerLimit(ViSession instrumentHandle, ViChar channelName[],
                                                      ViReal64 powerLimit);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureVoltageLevel(ViSession instrumentHandle, ViChar channelName[],
                                                        ViReal64 voltageLevel);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureConductance(ViSession instrumentHandle, ViChar channelName[],
                                                       ViReal64 conductance);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureOCP(ViSession instrumentHandle, ViChar channelName[], ViInt32 behavior,
                                               ViReal64 OCP);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureOPP(ViSession instrumentHandle, ViChar channelName[], ViInt32 behavior,
                                               ViReal64 OPP);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureUVP(ViSession instrumentHandle, ViChar channelName[], ViBoolean enabled,
                                               ViReal64 UVP);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureInputEnabled(ViSession instrumentHandle, ViChar channelName[],
                                                        ViBoolean enabled);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureShortEnabled(ViSession instrumentHandle, ViChar channelName[],
                                                        ViBoolean enabled);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureTriggeredCurrentLimit(ViSession instrumentHandle, ViChar channelName[],
                                                                 ViReal64 currentLimit);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureTriggeredConductance(ViSession instrumentHandle, ViChar channelName[],
                                                                ViReal64 conductance);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureTriggeredInputEnabled(ViSession instrumentHandle, ViChar channelName[],
                                                                 ViBoolean enabled);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureSynchronizeEnabled(ViSession instrumentHandle, ViChar channelName[],
                                                              ViBoolean enabled);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureCutoffTimer(ViSession instrumentHandle, ViChar channelName[],
                                                       ViInt32 cutoffTimer);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureSoftStartTime(ViSession instrumentHandle, ViChar channelName[],
                                                         ViReal64 softStartTime);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureTrTf(ViSession instrumentHandle, ViChar channelName[], ViReal64 trTf);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureCountTimeEnabled(ViSession instrumentHandle, ViChar channelName[],
                                                            ViBoolean enabled);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureResponse(ViSession instrumentHandle, ViChar channelName[],
                                                    ViInt32 response);

/* ---- pulse, memory and programs ------------------------------------------ */
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureCurrentPulse(ViSession instrumentHandle, ViChar channelName[],
                                                        ViReal64 value1, ViReal64 value2, ViReal64 frequency,
                                                        ViReal64 dutyCycle);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigureConductancePulse(ViSession instrumentHandle, ViChar channelName[],
                                                            ViReal64 value1, ViReal64 value2, ViReal64 frequency,
                                                            ViReal64 dutyCycle);
QUVEK_API ViStatus _VI_FUNC quvek_ConfigurePulseEnabled(ViSession instrumentHandle, ViChar channelName[],
                                                        ViBoolean enabled);
QUVEK_API ViStatus _VI_FUNC quvek_RecallMemory(ViSession instrumentHandle, ViChar channelName[],
                                               ViInt32 memoryNumber);
QUVEK_API ViStatus _VI_FUNC quvek_StoreMemory(ViSession instrumentHandle, ViChar channelName[], ViInt32 memoryNumber);
QUVEK_API ViStatus _VI_FUNC quvek_RecallABC(ViSession instrumentHandle, ViChar channelName[], ViInt32 memoryNumber);
QUVEK_API ViStatus _VI_FUNC quvek_StoreABC(ViSession instrumentHandle, ViChar channelName[], ViInt32 memoryNumber);
QUVEK_API ViStatus _VI_FUNC quvek_ProgramAllClear(ViSession instrumentHandle, ViChar channelName[]);
QUVEK_API ViStatus _VI_FUNC quvek_ProgramExecute(ViSession instrumentHandle, ViChar channelName[],
                                                 ViInt32 programNumber, ViInt32 state);
QUVEK_API ViStatus _VI_FUNC quvek_ProgramConfigure(ViSession instrumentHandle, ViChar channelName[],
                                                   ViInt32 programNumber, ViInt32 mode, ViInt32 stepCount,
                                                   ViInt32 currentRange, ViInt32 voltageRange, ViInt32 loop,
                                                   ViBoolean lastInputEnabled, ViReal64 lastInputValue,
                                                   ViReal64 time, ViInt32 chainTo);
QUVEK_API ViStatus _VI_FUNC quvek_ProgramSendNormalStep(ViSession instrumentHandle, ViChar channelName[],
                                                        ViInt32 programNumber, ViInt32 stepNumber, ViReal64 value,
                                                        ViReal64 time, ViBoolean ramp, ViBoolean inputEnabled,
                                                        ViBoolean shortEnabled, ViBoolean trigger, ViBoolean pause);
QUVEK_API ViStatus _VI_FUNC quvek_ProgramSendFastStep(ViSession instrumentHandle, ViChar channelName[],
                                                      ViInt32 programNumber, ViInt32 stepNumber, ViReal64 value,
                                                      ViReal64 time, ViBoolean trigger);

/* ---- queries and actions on a channel ------------------------------------ */
QUVEK_API ViStatus _VI_FUNC quvek_QueryCurrentLimitMinMax(ViSession instrumentHandle, ViChar channelName[],
                                                          ViReal64* minValue, ViReal64* maxValue);
QUVEK_API ViStatus _VI_FUNC quvek_QueryPowerLimitMinMax(ViSession instrumentHandle, ViChar channelName[],
                                                        ViReal64* minValue, ViReal64* maxValue);
QUVEK_API ViStatus _VI_FUNC quvek_QueryVoltageLevelMinMax(ViSession instrumentHandle, ViChar channelName[],
                                                          ViReal64* minValue, ViReal64* maxValue);
QUVEK_API ViStatus _VI_FUNC quvek_QueryConductanceMinMax(ViSession instrumentHandle, ViChar channelName[],
                                                         ViReal64* minValue, ViReal64* maxValue);
QUVEK_API ViStatus _VI_FUNC quvek_QueryOcpMinMax(ViSession instrumentHandle, ViChar channelName[], ViReal64* minValue,
                                                 ViReal64* maxValue);
QUVEK_API ViStatus _VI_FUNC quvek_QueryOppMinMax(ViSession instrumentHandle, ViChar channelName[], ViReal64* minValue,
                                                 ViReal64* maxValue);
QUVEK_API ViStatus _VI_FUNC quvek_QueryUvpMinMax(ViSession instrumentHandle, ViChar channelName[], ViReal64* minValue,
                                                 ViReal64* maxValue);
QUVEK_API ViStatus _VI_FUNC quvek_QuerySlewRateMinMax(ViSession instrumentHandle, ViChar channelName[],
                                                      ViReal64* minValue, ViReal64* maxValue);
QUVEK_API ViStatus _VI_FUNC quvek_QueryInputState(ViSession instrumentHandle, ViChar channelName[],
                                                  ViInt32 inputState, ViBoolean* inState);
QUVEK_API ViStatus _VI_FUNC quvek_ResetInputProtection(ViSession instrumentHandle, ViChar channelName[]);
QUVEK_API ViStatus _VI_FUNC quvek_Measure(ViSession instrumentHandle, ViChar channelName[], ViInt32 measurementType,
                                          ViReal64* measurement);
QUVEK_API ViStatus _VI_FUNC quvek_MeasureAll(ViSession instrumentHandle, ViChar channelName[],
                                             ViReal64* measurementVoltage, ViReal64* measurementCurrent,
                                             ViReal64* measurementPower);
QUVEK_API ViStatus _VI_FUNC quvek_QueryProgramExecutionState(ViSession instrumentHandle, ViChar channelName[],
                                                             ViInt32* executionState, ViInt32* programNumber,
                                                             ViInt32* stepNumber, ViInt32* loop,
                                                             ViReal64* elapsedTime);

/* ---- trigger and channel names ------------------------------------------- */
QUVEK_API ViStatus _VI_FUNC quvek_Initiate(ViSession instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_Abort(ViSession instrumentHandle);
QUVEK_API ViStatus _VI_FUNC quvek_SendSoftwareTrigger(ViSession instrumentHandle);
/* index counts from 1; the name is cut to bufferSize - 1 bytes and a NUL. */
QUVEK_API ViStatus _VI_FUNC quvek_GetChannelName(ViSession instrumentHandle, ViInt32 index, ViInt32 bufferSize,
                                                 ViChar channelString[]);

#ifdef __cplusplus
}
#endif

#endif
