#ifndef VEK_IVI_IVISESSION_H
#define VEK_IVI_IVISESSION_H
/* The IVI-C session library (libvek_ivicshared): session handles with one data
 * pointer each, and the last error of each session. Usable from C and C++.
 *
 * Handles are positive 32-bit numbers, counted upwards and not given out again
 * soon after disposal. Every function is safe to call from any thread; a
 * session disposed while another thread works on it stays valid until that
 * call returns. The error kept for handle 0 (no session) belongs to the
 * calling thread. */
#include "ivi/visatype.h"

/* Statuses the library returns besides VI_SUCCESS. */
#ifndef VI_ERROR_INV_OBJECT
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000EL) /* unknown or disposed handle */
#endif
#ifndef IVI_ERROR_INVALID_VALUE
#define IVI_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010L) /* negative buffer size */
#endif
#ifndef IVI_ERROR_OUT_OF_MEMORY
#define IVI_ERROR_OUT_OF_MEMORY ((ViStatus)0xBFFA0056L)
#endif
#ifndef IVI_ERROR_NULL_POINTER
#define IVI_ERROR_NULL_POINTER ((ViStatus)0xBFFA0058L) /* a required pointer is null */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Makes a new session and writes its handle to *session. */
ViStatus _VI_FUNC IviSession_New(ViSession* session);
/* Forgets the session: its handle, data pointer and error. */
ViStatus _VI_FUNC IviSession_Dispose(ViSession session);
/* Attaches the caller's record to the session (not owned by the library). */
ViStatus _VI_FUNC IviSession_SetDataPtr(ViSession session, ViAddr dataPtr);
/* The attached record (VI_NULL when none); a negative status for an unknown handle. */
ViStatus _VI_FUNC IviSession_GetDataPtr(ViSession session, ViAddr* dataPtr);
/* Keeps errorCode and a copy of errorDescription (VI_NULL for none) as the
 * session's last error, replacing the one before. Handle 0: the thread's. */
ViStatus _VI_FUNC IviSession_SetError(ViSession session, ViStatus errorCode,
                                      ViConstString errorDescription);
/* Hands out the last error: its code to *errorCode (VI_SUCCESS when none) and
 * its description into errorDescription, cut to bufferSize - 1 characters and
 * a NUL. Returns VI_SUCCESS when the whole description fitted (the error is
 * then cleared); otherwise the size that would fit it, NUL included, and the
 * error stays. bufferSize 0 asks only for that size (errorDescription may be
 * VI_NULL). Handle 0: the thread's error. */
ViStatus _VI_FUNC IviSession_GetError(ViSession session, ViInt32 bufferSize, ViStatus* errorCode,
                                      ViChar errorDescription[]);
/* Forgets the last error. Handle 0: the thread's. */
ViStatus _VI_FUNC IviSession_ClearError(ViSession session);

#ifdef __cplusplus
}
#endif

#endif
