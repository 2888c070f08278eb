/*
 * Fixes the width and signedness of the VISA scalar names with the stdint types, then builds the
 * status, handle and pointer names from them, so C and C++ callers agree on sizes.
 */
#ifndef VEK_IVI_VISATYPE_H
#define VEK_IVI_VISATYPE_H
/* The VISA C types that IVI-C interfaces are written in. Usable from C and C++. */
#include <stdint.h>

#define _VI_FUNC
#define _VI_FAR

typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef uint8_t ViUInt8;
typedef int8_t ViInt8;
typedef char ViChar;
typedef unsigned char ViByte;
typedef void* ViAddr;
typedef float ViReal32;
typedef double ViReal64;
typedef ViUInt16 ViBoolean;

typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViChar* ViBuf;

/* Signed, so an error constant such as 0xBFFF000E turns negative once cast, while VI_SUCCESS is
   zero. */
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViUInt32 ViAttr;

typedef ViUInt32* ViPUInt32;
typedef ViInt32* ViPInt32;
typedef ViUInt16* ViPUInt16;
typedef ViInt16* ViPInt16;
typedef ViReal64* ViPReal64;
typedef ViBoolean* ViPBoolean;
typedef ViStatus* ViPStatus;
typedef ViSession* ViPSession;
typedef ViAddr* ViPAddr;

#define VI_SUCCESS ((ViStatus)0)
/* A bare 0, so C++ accepts it for any pointer type. */
#define VI_NULL 0
#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)

#endif
