/* A C user's program: opens a session on the load named on the command line
 * and runs configuration, measurement, memory, program and trigger functions.
 * Built as plain C against the installed header only. */
#include <stdio.h>
#include <string.h>

#include <quvek.h>

/* Counts failed checks over the whole run, so one run reports each problem; the exit code depends
   on it. */
static int failures = 0;

/* Reports a failed call and carries on. The status is a signed 32-bit value, so it goes through
   ViUInt32 first: widening -1 directly to a 64-bit unsigned long would print sixteen F digits
   instead of eight. */
static void check(ViSession vi, ViStatus status, const char* what) {
  if (status != VI_SUCCESS) {
    char message[256];
    quvek_error_message(vi, status, message);
    fprintf(stderr, "%s failed: 0x%08lX %s\n", what, (unsigned long)(ViUInt32)status, message);
    ++failures;
  }
}

/* Returns 2 for wrong usage, 1 if the session cannot be opened or a check failed, and 0 otherwise. */
int main(int argc, char** argv) {
  ViSession vi = 0;
  ViReal64 voltage = 0, current = 0, power = 0, low = 0, high = 0, level = 0;
  ViInt32 state = 0, program = 0, step = 0, loop = 0, model = 0;
  ViReal64 elapsed = 0;
  ViChar name[16];
  ViChar driverRevision[256], firmware[256];
  ViStatus status;

  if (argc != 2) {
    fprintf(stderr, "usage: %s RESOURCE\n", argv[0]);
    return 2;
  }
  status = quvek_init(argv[1], VI_TRUE, VI_FALSE, &vi);
  check(vi, status, "quvek_init");
  /* Without a session the remaining calls would only repeat the same failure, so the program stops
     here. */
  if (status != VI_SUCCESS) return 1;

  check(vi, quvek_revision_query(vi, driverRevision, firmware), "quvek_revision_query");
  check(vi, quvek_GetAttributeViInt32(vi, "", QUVEK_ATTR_MODEL_TYPE, &model), "model type");
  /* The name returned for channel 1 is passed to the channel calls that follow, so the program
     does not fix a channel name of its own. */
  check(vi, quvek_GetChannelName(vi, 1, sizeof name, name), "quvek_GetChannelName");

  /* Configuration */
  check(vi, quvek_ConfigureFunction(vi, name, QUVEK_VAL_FUNCTION_CC), "quvek_ConfigureFunction");
  check(vi, quvek_ConfigureCurrentLimit(vi, name, 1.5), "quvek_ConfigureCurrentLimit");
  check(vi, quvek_ConfigureOCP(vi, name, QUVEK_VAL_PROTECTION_TRIP, 2.5), "quvek_ConfigureOCP");
  check(vi, quvek_ConfigureInputEnabled(vi, name, VI_TRUE), "quvek_ConfigureInputEnabled");
  check(vi, quvek_GetAttributeViReal64(vi, name, QUVEK_ATTR_CURRENT_LIMIT, &level), "current limit");
  /* An exact comparison is sound because 1.5 has an exact binary form. */
  if (level != 1.5) {
    fprintf(stderr, "current limit reads back as %g\n", level);
    ++failures;
  }

  /* Measurement */
  check(vi, quvek_MeasureAll(vi, name, &voltage, &current, &power), "quvek_MeasureAll");
  check(vi, quvek_QueryCurrentLimitMinMax(vi, name, &low, &high), "quvek_QueryCurrentLimitMinMax");

  /* Memory */
  check(vi, quvek_StoreMemory(vi, name, 5), "quvek_StoreMemory");
  /* Recalls the slot that was just stored, so the recall has contents to find. */
  check(vi, quvek_RecallMemory(vi, name, 5), "quvek_RecallMemory");

  /* Programs */
  check(vi, quvek_ProgramConfigure(vi, name, 1, QUVEK_VAL_PROGRAM_MODE_CC, 2, QUVEK_VAL_RANGE_HIGH,
                                   QUVEK_VAL_RANGE_LOW, 1, VI_FALSE, 0.0, 0.0, 0),
        "quvek_ProgramConfigure");
  /* The step belongs to program 1, which has to be configured before it and is run only after it. */
  check(vi, quvek_ProgramSendNormalStep(vi, name, 1, 1, 1.0, 0.5, VI_FALSE, VI_TRUE, VI_FALSE, VI_FALSE, VI_FALSE),
        "quvek_ProgramSendNormalStep");
  check(vi, quvek_ProgramExecute(vi, name, 1, QUVEK_VAL_EXECUTION_RUN), "quvek_ProgramExecute");
  /* Only the status is checked: the state, position and elapsed time depend on how far the program
     has got. */
  check(vi, quvek_QueryProgramExecutionState(vi, name, &state, &program, &step, &loop, &elapsed),
        "quvek_QueryProgramExecutionState");
  /* Ends the run before the trigger functions are tried. */
  check(vi, quvek_ProgramExecute(vi, name, 1, QUVEK_VAL_EXECUTION_STOP), "stop the program");

  /* Trigger */
  check(vi, quvek_Initiate(vi), "quvek_Initiate");
  check(vi, quvek_SendSoftwareTrigger(vi), "quvek_SendSoftwareTrigger");
  check(vi, quvek_Abort(vi), "quvek_Abort");

  check(vi, quvek_close(vi), "quvek_close");
  /* The handle must be dead after the first close. This call is expected to fail, so it is
     compared directly instead of going through check, which counts each status other than
     VI_SUCCESS as a failure. */
  if (quvek_close(vi) != VI_ERROR_INV_OBJECT) {
    fprintf(stderr, "a second close did not report the handle as invalid\n");
    ++failures;
  }
  if (failures == 0)
    printf("model %ld, channel %s, firmware %s, %.3f V %.3f A %.3f W\n", (long)model, name, firmware, voltage, current,
           power);
  return failures == 0 ? 0 : 1;
}
