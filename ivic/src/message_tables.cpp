/*
 * Turns a numeric instrument-driver status into a fixed English text. The IVI and VISA codes sit
 * in four constant tables, split by code family and by sign. The general entry point picks a
 * family from the upper 16 bits of the status, the family function picks the error or the
 * completion table from the sign, and a shared binary search returns the matching text or that
 * table's fallback. The search depends on ascending codes, which is checked at compile time.
 * Nothing is modified at run time, so calls need no setup and no particular order. The returned
 * pointers refer to string literals, so callers must not free or write to them.
 */
#include "message_tables.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quvek {
namespace {

// One table row. It stays a plain aggregate of a number and a literal pointer so that the tables
// can be constexpr, which the compile-time order check needs.
struct Message {
  // Holds the status bit pattern as unsigned. Error codes have the top bit set, so 0xBFFA0000
  // would not fit a signed 32-bit field, and brace initialization would reject it as a narrowing
  // conversion. The unsigned type also fixes the order in which rows are sorted and searched.
  std::uint32_t code;
  // Points to a string literal with static lifetime, so the lookup can hand the pointer out
  // directly without copying. The rows carry the symbolic name, a colon and then the description
  // in one string, so callers receive both together.
  const char* text;
};

// Searched for IVI statuses that are not negative. The low halves overlap with the IVI error
// table: 0x3FFA0065 here concerns the ID query, while 0xBFFA0065 there concerns a selector name.
// The full 32-bit code therefore has to be stored and compared, not just the low 16 bits. New rows
// must go in at their numeric position.
constexpr Message kIviWarnings[] = {
    {0x3FFA0065, "IVI_WARN_NSUP_ID_QUERY: ID Query is not supported by this instrument."},
    {0x3FFA0066, "IVI_WARN_NSUP_RESET: Reset is not supported by this instrument."},
    {0x3FFA0067, "IVI_WARN_NSUP_SELF_TEST: Self test is not supported by this instrument."},
    {0x3FFA0068, "IVI_WARN_NSUP_ERROR_QUERY: Error query is not supported by this instrument."},
    {0x3FFA0069, "IVI_WARN_NSUP_REV_QUERY: Firmware revision query is not supported by this instrument."},
};

// Searched for VISA statuses that are not negative, so VI_SUCCESS_ and VI_WARN_ codes share one
// table. The numbering has gaps, for example between 0x3FFF0006 and 0x3FFF0077, which means a
// code's offset cannot serve as an array index. VI_SUCCESS itself has no row because StatusText
// answers it before any lookup.
constexpr Message kVisaCompletions[] = {
    {0x3FFF0002, "VI_SUCCESS_EVENT_EN: The event type is already enabled."},
    {0x3FFF0003, "VI_SUCCESS_EVENT_DIS: The event type is already disabled."},
    {0x3FFF0004, "VI_SUCCESS_QUEUE_EMPTY: The event queue is disabled."},
    {0x3FFF0005, "VI_SUCCESS_TERM_CHAR: The read operation terminated due to reception of the termination character."},
    {0x3FFF0006, "VI_SUCCESS_MAX_CNT: The read operation terminated due to the reception of the requested number of bytes"},
    {0x3FFF0077, "VI_WARN_CONFIG_NLOADED: The specified configuration either does not exist or could not be loaded; using VISA-specified defaults."},
    {0x3FFF007D, "VI_SUCCESS_DEV_NPRESENT: Session opened successfully, but the device at the specified address is not responding."},
    {0x3FFF007E, "VI_SUCCESS_TRIG_MAPPED: The path from trigSrc to trigDest is already mapped."},
    {0x3FFF0080, "VI_SUCCESS_QUEUE_NEMPTY: Wait terminated successfully on receipt of an event notification. There is still at least one more event occurrence of the type specified by inEventType available for this session."},
    {0x3FFF0082, "VI_WARN_NULL_OBJECT: The specified object reference is uninitialized."},
    {0x3FFF0084, "VI_WARN_NSUP_ATTR_STATE: Although the specified attribute state is valid, it is not supported by this implementation."},
    {0x3FFF0085, "VI_WARN_UNKNOWN_STATUS: The status code passed to the operation could not be interpreted."},
    {0x3FFF0088, "VI_WARN_NSUP_BUF: The specified buffer is not supported."},
    {0x3FFF0098, "VI_SUCCESS_NCHAIN: Event handled successfully. Do not invoke any other handlers on this session for this event."},
    {0x3FFF0099, "VI_SUCCESS_NESTED_SHARED: Specified access mode is successfully acquired, and this session has nested shared locks."},
    {0x3FFF009A, "VI_SUCCESS_NESTED_EXCLUSIVE: Call succeeded, but this session still has nested exclusive locks."},
    {0x3FFF009B, "VI_SUCCESS_SYNC: Operation performed synchronously."},
};

// Searched for negative IVI statuses. The codes run almost continuously from 0xBFFA0000 to
// 0xBFFA0067, with 0xBFFA005A absent, then jump to separate groups starting at 0xBFFA1001,
// 0xBFFA1190 and 0xBFFA6000. A row for a code such as 0xBFFA005A would have to go between
// 0xBFFA0059 and 0xBFFA005B; appended at the end, it would stop the build at the order check.
constexpr Message kIviErrors[] = {
    {0xBFFA0000, "IVI_ERROR_CANNOT_RECOVER: Failure cannot recover."},
    {0xBFFA0001, "IVI_ERROR_INSTRUMENT_STATUS: Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    {0xBFFA0002, "IVI_ERROR_CANNOT_OPEN_FILE: Cannot open file."},
    {0xBFFA0003, "IVI_ERROR_READING_FILE: Error reading from file."},
    {0xBFFA0004, "IVI_ERROR_WRITING_FILE: Error writing to file."},
    {0xBFFA0005, "IVI_ERROR_DRIVER_MODULE_NOT_FOUND: Driver module not found."},
    {0xBFFA0006, "IVI_ERROR_CANNOT_OPEN_DRIVER_MODULE: Cannot open driver module."},
    {0xBFFA0007, "IVI_ERROR_INVALID_DRIVER_MODULE: Invalid driver module."},
    {0xBFFA0008, "IVI_ERROR_UNDEFINED_REFERENCES: Driver module has undefined references."},
    {0xBFFA0009, "IVI_ERROR_FUNCTION_NOT_FOUND: Function not found in driver module."},
    {0xBFFA000A, "IVI_ERROR_LOADING_DRIVER_MODULE: Failure loading driver module."},
    {0xBFFA000B, "IVI_ERROR_INVALID_PATHNAME: Invalid path name."},
    {0xBFFA000C, "IVI_ERROR_INVALID_ATTRIBUTE: Attribute ID not recognized."},
    {0xBFFA000D, "IVI_ERROR_IVI_ATTR_NOT_WRITABLE: Attribute is read-only."},
    {0xBFFA000E, "IVI_ERROR_IVI_ATTR_NOT_READABLE: Attribute is write-only."},
    {0xBFFA000F, "IVI_ERROR_INVALID_PARAMETER: Invalid parameter."},
    {0xBFFA0010, "IVI_ERROR_INVALID_VALUE: Invalid value for parameter or property."},
    {0xBFFA0011, "IVI_ERROR_FUNCTION_NOT_SUPPORTED: Function or method not supported."},
    {0xBFFA0012, "IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED: Attribute or property not supported."},
    {0xBFFA0013, "IVI_ERROR_VALUE_NOT_SUPPORTED: The enumeration value for the parameter is not supported."},
    {0xBFFA0014, "IVI_ERROR_INVALID_TYPE: Invalid type."},
    {0xBFFA0015, "IVI_ERROR_TYPES_DO_NOT_MATCH: Types do not match."},
    {0xBFFA0016, "IVI_ERROR_MULTIPLE_DEFERRED_SETTING: Attribute already has a value waiting to be updated."},
    {0xBFFA0017, "IVI_ERROR_ITEM_ALREADY_EXISTS: Specified item already exists."},
    {0xBFFA0018, "IVI_ERROR_INVALID_CONFIGURATION: Not a valid configuration."},
    {0xBFFA0019, "IVI_ERROR_VALUE_NOT_AVAILABLE: Requested item does not exist or value not available."},
    {0xBFFA001A, "IVI_ERROR_ATTRIBUTE_VALUE_NOT_KNOWN: Requested attribute value not known."},
    {0xBFFA001B, "IVI_ERROR_NO_RANGE_TABLE: No range table."},
    {0xBFFA001C, "IVI_ERROR_INVALID_RANGE_TABLE: Range table is invalid."},
    {0xBFFA001D, "IVI_ERROR_NOT_INITIALIZED: A connection to the instrument has not been established."},
    {0xBFFA001E, "IVI_ERROR_NON_INTERCHANGEABLE_BEHAVIOR: Non interchangeable behaviour."},
    {0xBFFA001F, "IVI_ERROR_NO_CHANNEL_TABLE: No channel table has been built for the session."},
    {0xBFFA0020, "IVI_ERROR_UNKNOWN_CHANNEL_NAME: Unknown channel name."},
    {0xBFFA0021, "IVI_ERROR_SYS_RSRC_ALLOC: Unable to allocate system resource."},
    {0xBFFA0022, "IVI_ERROR_ACCESS_DENIED: Permission to access file was denied."},
    {0xBFFA0023, "IVI_ERROR_TOO_MANY_OPEN_FILES: Too many files are already open."},
    {0xBFFA0024, "IVI_ERROR_UNABLE_TO_CREATE_TEMP_FILE: Unable to create temporary file."},
    {0xBFFA0025, "IVI_ERROR_NO_UNUSED_TEMP_FILENAMES: All temporary file names are used."},
    {0xBFFA0026, "IVI_ERROR_DISK_FULL: Disk is full."},
    {0xBFFA0027, "IVI_ERROR_CONFIG_FILE_NOT_FOUND: Configuration file not found."},
    {0xBFFA0028, "IVI_ERROR_CANNOT_OPEN_CONFIG_FILE: Cannot open configuration file."},
    {0xBFFA0029, "IVI_ERROR_ERROR_READING_CONFIG_FILE: Error reading configuration file."},
    {0xBFFA002A, "IVI_ERROR_BAD_INTEGER_IN_CONFIG_FILE: Invalid integer in configuration file."},
    {0xBFFA002B, "IVI_ERROR_BAD_DOUBLE_IN_CONFIG_FILE: Invalid floating point value in configuration file."},
    {0xBFFA002C, "IVI_ERROR_BAD_BOOLEAN_IN_CONFIG_FILE: Invalid boolean value in configuration file."},
    {0xBFFA002D, "IVI_ERROR_CONFIG_ENTRY_NOT_FOUND: Entry missing from configuration file."},
    {0xBFFA002E, "IVI_ERROR_DRIVER_DLL_INIT_FAILED: Initialization of the driver module failed."},
    {0xBFFA002F, "IVI_ERROR_DRIVER_UNRESOLVED_SYMBOL: Driver module has an unresolved external reference."},
    {0xBFFA0030, "IVI_ERROR_CANNOT_FIND_CVI_RTE: Cannot find the run-time engine."},
    {0xBFFA0031, "IVI_ERROR_CANNOT_OPEN_CVI_RTE: Cannot open the run-time engine."},
    {0xBFFA0032, "IVI_ERROR_CVI_RTE_INVALID_FORMAT: The run-time engine has an invalid format."},
    {0xBFFA0033, "IVI_ERROR_CVI_RTE_MISSING_FUNCTION: The run-time engine is missing a required function."},
    {0xBFFA0034, "IVI_ERROR_CVI_RTE_INIT_FAILED: Initialization of the run-time engine failed."},
    {0xBFFA0035, "IVI_ERROR_CVI_RTE_UNRESOLVED_SYMBOL: The run-time engine has an unresolved external reference."},
    {0xBFFA0036, "IVI_ERROR_LOADING_CVI_RTE: Failure loading the run-time engine."},
    {0xBFFA0037, "IVI_ERROR_CANNOT_OPEN_DLL_FOR_EXPORTS: Cannot open the module to read its exports."},
    {0xBFFA0038, "IVI_ERROR_DLL_CORRUPTED: The module file is corrupt."},
    {0xBFFA0039, "IVI_ERROR_NO_DLL_EXPORT_TABLE: The module has no export table."},
    {0xBFFA003A, "IVI_ERROR_UNKNOWN_DEFAULT_SETUP_ATTR: Unknown attribute name in default setup."},
    {0xBFFA003B, "IVI_ERROR_INVALID_DEFAULT_SETUP_VAL: Invalid attribute value in default setup."},
    {0xBFFA003C, "IVI_ERROR_UNKNOWN_MEMORY_PTR: Memory pointer specified is not known."},
    {0xBFFA003D, "IVI_ERROR_EMPTY_CHANNEL_LIST: Unable to find any channel strings."},
    {0xBFFA003E, "IVI_ERROR_DUPLICATE_CHANNEL_STRING: The channel list contains a duplicate channel string."},
    {0xBFFA003F, "IVI_ERROR_DUPLICATE_VIRT_CHAN_NAME: The virtual channel name list contains a duplicate name."},
    {0xBFFA0040, "IVI_ERROR_MISSING_VIRT_CHAN_NAME: A virtual channel name is missing."},
    {0xBFFA0041, "IVI_ERROR_BAD_VIRT_CHAN_NAME: A virtual channel name is invalid."},
    {0xBFFA0042, "IVI_ERROR_UNASSIGNED_VIRT_CHAN_NAME: A virtual channel name has no assigned channel string."},
    {0xBFFA0043, "IVI_ERROR_BAD_VIRT_CHAN_ASSIGNMENT: A virtual channel name is assigned to an invalid channel string."},
    {0xBFFA0044, "IVI_ERROR_CHANNEL_NAME_REQUIRED: A channel name is required."},
    {0xBFFA0045, "IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED: The channel name must be empty."},
    {0xBFFA0046, "IVI_ERROR_ATTR_NOT_VALID_FOR_CHANNEL: The attribute is not valid for the specified channel."},
    {0xBFFA0047, "IVI_ERROR_ATTR_MUST_BE_CHANNEL_BASED: The attribute must be channel based."},
    {0xBFFA0048, "IVI_ERROR_CHANNEL_ALREADY_EXCLUDED: The channel has already been excluded."},
    {0xBFFA0049, "IVI_ERROR_MISSING_OPTION_NAME: The option string contains an entry without a name."},
    {0xBFFA004A, "IVI_ERROR_MISSING_OPTION_VALUE: The option string contains an entry without a value."},
    {0xBFFA004B, "IVI_ERROR_BAD_OPTION_NAME: The option string contains an entry with an unknown option name."},
    {0xBFFA004C, "IVI_ERROR_BAD_OPTION_VALUE: The option string contains an entry with an unknown option value."},
    {0xBFFA004D, "IVI_ERROR_NOT_CREATED_BY_CLASS: The session was not created by a class driver."},
    {0xBFFA004E, "IVI_ERROR_IVI_INI_IS_RESERVED: The configuration file name is reserved."},
    {0xBFFA004F, "IVI_ERROR_DUP_RUNTIME_CONFIG_ENTRY: Duplicate entry in the run-time configuration."},
    {0xBFFA0050, "IVI_ERROR_INDEX_IS_ONE_BASED: The index parameter is one-based."},
    {0xBFFA0051, "IVI_ERROR_INDEX_IS_TOO_HIGH: The index exceeds the number of items available."},
    {0xBFFA0052, "IVI_ERROR_ATTR_NOT_CACHEABLE: The attribute is not cacheable."},
    {0xBFFA0053, "IVI_ERROR_ADDR_ATTRS_MUST_BE_HIDDEN: Addressable attributes must be hidden."},
    {0xBFFA0054, "IVI_ERROR_BAD_CHANNEL_NAME: The channel name contains invalid characters."},
    {0xBFFA0055, "IVI_ERROR_BAD_PREFIX_IN_CONFIG_FILE: Invalid driver prefix in configuration file."},
    {0xBFFA0056, "IVI_ERROR_OUT_OF_MEMORY: Out of memory."},
    {0xBFFA0057, "IVI_ERROR_OPERATION_PENDING: Operation in progress."},
    {0xBFFA0058, "IVI_ERROR_NULL_POINTER: Null pointer passed for parameter or property."},
    {0xBFFA0059, "IVI_ERROR_UNEXPECTED_RESPONSE: Unexpected response from the instrument."},
    {0xBFFA005B, "IVI_ERROR_FILE_NOT_FOUND: File not found."},
    {0xBFFA005C, "IVI_ERROR_INVALID_FILE_FORMAT: The file format is invalid."},
    {0xBFFA005D, "IVI_ERROR_STATUS_NOT_AVAILABLE: The instrument status is not available."},
    {0xBFFA005E, "IVI_ERROR_ID_QUERY_FAILED: Instrument ID Query failed."},
    {0xBFFA005F, "IVI_ERROR_RESET_FAILED: Instrument reset failed."},
    {0xBFFA0060, "IVI_ERROR_RESOURCE_UNKNOWN: Insufficient location information or resource not present in the system."},
    {0xBFFA0061, "IVI_ERROR_ALREADY_INITIALIZED: The driver is already initialized."},
    {0xBFFA0062, "IVI_ERROR_CANNOT_CHANGE_SIMULATION_STATE: The simulation state cannot be changed."},
    {0xBFFA0063, "IVI_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR: Invalid number of levels in selector."},
    {0xBFFA0064, "IVI_ERROR_INVALID_RANGE_IN_SELECTOR: Invalid range in selector."},
    {0xBFFA0065, "IVI_ERROR_UNKOWN_NAME_IN_SELECTOR: Unknown name in selector."},
    {0xBFFA0066, "IVI_ERROR_BADLY_FORMED_SELECTOR: Badly formed selector."},
    {0xBFFA0067, "IVI_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER: Unknown physical selector."},
    {0xBFFA1001, "IVI<anyclass>_ERROR_TRIGGER_NOT_SOFTWARE: The trigger source is not software trigger."},
    {0xBFFA1190, "IVI_ERROR_INVALID_SESSION_HANDLE: The session handle is not valid."},
    {0xBFFA1198, "IVI_ERROR_CANNOT_CREATE_LOCK: Could not create a multithread lock."},
    {0xBFFA11A0, "IVI_ERROR_CANNOT_CREATE_THREAD_LOCAL: Could not create thread local."},
    {0xBFFA6000, "IVI_ERROR_CANNOT_MODIFY_REPEATED_CAPABILITY_TABLE: The repeated capability table cannot be modified."},
    {0xBFFA6001, "IVI_ERROR_CANNOT_RESTRICT_ATTRIBUTE_TWICE: The attribute is already restricted to a repeated capability."},
    {0xBFFA6002, "IVI_ERROR_REPEATED_CAPABILITY_ALREADY_EXISTS: The repeated capability already exists."},
    {0xBFFA6003, "IVI_ERROR_REPEATED_CAPABILITY_NOT_DEFINED: The repeated capability has not been defined."},
    {0xBFFA6004, "IVI_ERROR_INVALID_REPEATED_CAPABILITY_NAME: The repeated capability name is invalid."},
    {0xBFFA600D, "IVI_ERROR_CONFIG_SERVER_NOT_PRESENT: Configuration Server is not present."},
};

// Searched for negative VISA statuses. This table is sparse: 0xBFFF0013 is followed by 0xBFFF0015,
// for instance, so a search for a missing code lands on a neighbouring row. The equality test in
// Find keeps that neighbour's text from being returned.
constexpr Message kVisaErrors[] = {
    {0xBFFF0000, "VI_ERROR_SYSTEM_ERROR: Unknown system error (miscellaneous error)."},
    {0xBFFF000E, "VI_ERROR_INV_OBJECT: The given session or object reference is invalid."},
    {0xBFFF000F, "VI_ERROR_RSRC_LOCKED: Specified type of lock cannot be obtained, or specified operation cannot be performed, because the resource is locked."},
    {0xBFFF0010, "VI_ERROR_INV_EXPR: Invalid expression specified for search."},
    {0xBFFF0011, "VI_ERROR_RSRC_NFOUND: Insufficient location information or the device or resource is not present in the system."},
    {0xBFFF0012, "VI_ERROR_INV_RSRC_NAME: Invalid resource reference specified. Parsing error."},
    {0xBFFF0013, "VI_ERROR_INV_ACC_MODE: Invalid access mode."},
    {0xBFFF0015, "VI_ERROR_TMO: Timeout expired before operation completed."},
    {0xBFFF0016, "VI_ERROR_CLOSING_FAILED: Unable to deallocate the previously allocated data structures corresponding to this session or object reference."},
    {0xBFFF001B, "VI_ERROR_INV_DEGREE: Specified degree is invalid."},
    {0xBFFF001C, "VI_ERROR_INV_JOB_ID: Specified job identifier is invalid."},
    {0xBFFF001D, "VI_ERROR_NSUP_ATTR: The specified attribute is not defined or supported by the referenced session, event, or find list."},
    {0xBFFF001E, "VI_ERROR_NSUP_ATTR_STATE: The specified state of the attribute is not valid, or is not supported as defined by the session, event, or find list."},
    {0xBFFF001F, "VI_ERROR_ATTR_READONLY: The specified attribute is Read Only."},
    {0xBFFF0020, "VI_ERROR_INV_LOCK_TYPE: The specified type of lock is not supported by this resource."},
    {0xBFFF0021, "VI_ERROR_INV_ACCESS_KEY: The access key to the resource associated with this session is invalid."},
    {0xBFFF0026, "VI_ERROR_INV_EVENT: Specified event type is not supported by the resource."},
    {0xBFFF0027, "VI_ERROR_INV_MECH: Invalid mechanism specified."},
    {0xBFFF0028, "VI_ERROR_HNDLR_NINSTALLED: A handler is not currently installed for the specified event."},
    {0xBFFF0029, "VI_ERROR_INV_HNDLR_REF: The given handler reference is invalid."},
    {0xBFFF002A, "VI_ERROR_INV_CONTEXT: Specified event context is invalid."},
    {0xBFFF002F, "VI_ERROR_NENABLED: The session must be enabled for events of the specified type in order to receive them."},
    {0xBFFF0030, "VI_ERROR_ABORT: The operation was aborted."},
    {0xBFFF0034, "VI_ERROR_RAW_WR_PROT_VIOL: Violation of raw write protocol occurred during transfer."},
    {0xBFFF0035, "VI_ERROR_RAW_RD_PROT_VIOL: Violation of raw read protocol occurred during transfer."},
    {0xBFFF0036, "VI_ERROR_OUTP_PROT_VIOL: Device reported an output protocol error during transfer."},
    {0xBFFF0037, "VI_ERROR_INP_PROT_VIOL: Device reported an input protocol error during transfer."},
    {0xBFFF0038, "VI_ERROR_BERR: Bus error occurred during transfer."},
    {0xBFFF0039, "VI_ERROR_IN_PROGRESS: Unable to queue the asynchronous operation because there is already an operation in progress."},
    {0xBFFF003A, "VI_ERROR_INV_SETUP: Unable to start operation because setup is invalid."},
    {0xBFFF003B, "VI_ERROR_QUEUE_ERROR: Unable to queue asynchronous operation."},
    {0xBFFF003C, "VI_ERROR_ALLOC: Insufficient system resources to perform necessary memory allocation."},
    {0xBFFF003D, "VI_ERROR_INV_MASK: Invalid buffer mask specified."},
    {0xBFFF003E, "VI_ERROR_IO: An unknown I/O error occured during transfer."},
    {0xBFFF003F, "VI_ERROR_INV_FMT: A format specifier in the format string is invalid."},
    {0xBFFF0041, "VI_ERROR_NSUP_FMT: A format specifier in the format string is not supported."},
    {0xBFFF0042, "VI_ERROR_LINE_IN_USE: The specified trigger line is currently in use."},
    {0xBFFF0046, "VI_ERROR_NSUP_MODE: The specified mode is not supported by this VISA implementation."},
    {0xBFFF004A, "VI_ERROR_SRQ_NOCCURRED: Service request has not been received for the session."},
    {0xBFFF004E, "VI_ERROR_INV_SPACE: Invalid address space specified."},
    {0xBFFF0051, "VI_ERROR_INV_OFFSET: Invalid offset specified."},
    {0xBFFF0052, "VI_ERROR_INV_WIDTH: Invalid source or destination width specified."},
    {0xBFFF0054, "VI_ERROR_NSUP_OFFSET: Specified offset is not accessible from this hardware."},
    {0xBFFF0055, "VI_ERROR_NSUP_VAR_WIDTH: Cannot support source and destination widths that are different."},
    {0xBFFF0057, "VI_ERROR_WINDOW_NMAPPED: The specified session is not currently mapped."},
    {0xBFFF0059, "VI_ERROR_RESP_PENDING: A previous response is still pending, causing a multiple query error."},
    {0xBFFF005F, "VI_ERROR_NLISTENERS: No listeners condition is detected (both NRFD and NDAC are deasserted)."},
    {0xBFFF0060, "VI_ERROR_NCIC: The interface associated with this session is not currently the controller in charge."},
    {0xBFFF0061, "VI_ERROR_NSYS_CNTLR: The interface associated with this session is not the system controller."},
    {0xBFFF0067, "VI_ERROR_NSUP_OPER: The given session or object reference does not support this operation."},
    {0xBFFF0068, "VI_ERROR_INTR_PENDING: An interrupt is still pending from a previous call."},
    {0xBFFF006A, "VI_ERROR_ASRL_PARITY: A parity error occurred during transfer."},
    {0xBFFF006B, "VI_ERROR_ASRL_FRAMING: A framing error occurred during transfer."},
    {0xBFFF006C, "VI_ERROR_ASRL_OVERRUN: An overrun error occurred during transfer."},
    {0xBFFF006E, "VI_ERROR_TRIG_NMAPPED: The path from trigSrc to trigDest is not currently mapped."},
    {0xBFFF0070, "VI_ERROR_NSUP_ALIGN_OFFSET: The specified offset is not properly aligned for the access width of the operation."},
    {0xBFFF0071, "VI_ERROR_USER_BUF: A specified user buffer is not valid or cannot be accessed for the required size."},
    {0xBFFF0072, "VI_ERROR_RSRC_BUSY: The resource is valid, but VISA cannot currently access it."},
    {0xBFFF0076, "VI_ERROR_NSUP_WIDTH: Specified width is not supported by this hardware."},
    {0xBFFF0078, "VI_ERROR_INV_PARAMETER: The value of some parameter is invalid."},
    {0xBFFF0079, "VI_ERROR_INV_PROT: The protocol specified is invalid."},
    {0xBFFF007B, "VI_ERROR_INV_SIZE: Invalid size of window specified."},
    {0xBFFF0080, "VI_ERROR_WINDOW_MAPPED: The specified session currently contains a mapped window."},
    {0xBFFF0081, "VI_ERROR_NIMPL_OPER: The given operation is not implemented."},
    {0xBFFF0083, "VI_ERROR_INV_LENGTH: Invalid length specified."},
    {0xBFFF0091, "VI_ERROR_INV_MODE: The specified mode is invalid."},
    {0xBFFF009C, "VI_ERROR_SESN_NLOCKED: The current session did not have a lock on the resource."},
    {0xBFFF009D, "VI_ERROR_MEM_NSHARED: The device does not export any memory."},
    {0xBFFF009E, "VI_ERROR_LIBRARY_NFOUND: A code library required by VISA could not be located or loaded."},
    {0xBFFF009F, "VI_ERROR_NSUP_INTR: The interface cannot generate an interrupt on the requested level or with the requested statusID value."},
    {0xBFFF00A0, "VI_ERROR_INV_LINE: The value specified by the line parameter is invalid."},
    {0xBFFF00A1, "VI_ERROR_FILE_ACCESS: An error occurred while trying to open the specified file."},
    {0xBFFF00A2, "VI_ERROR_FILE_IO: An error occurred while performing I/O on the specified file."},
    {0xBFFF00A3, "VI_ERROR_NSUP_LINE: One of the specified lines is not supported by this VISA implementation."},
    {0xBFFF00A4, "VI_ERROR_NSUP_MECH: The specified mechanism is not supported by the given event type."},
    {0xBFFF00A5, "VI_ERROR_INTF_NUM_NCONFIG: The interface type is valid but the specified interface number is not configured."},
    {0xBFFF00A6, "VI_ERROR_CONN_LOST: The connection for the given session has been lost."},
};

// Returned for any non-negative status that GetIviStatusText cannot find. Zero is one of these
// when that function is called directly, since the IVI warning table has no row for it.
constexpr const char* kIviWarningFallback = "This IVI warning code is not mapped.";
// Counterpart for non-negative statuses missing from the VISA completion table. A direct
// GetVisaStatusText call with zero ends here too.
constexpr const char* kVisaWarningFallback = "This warning code is not mapped.";
// Returned for negative statuses without a row in the IVI error table, for example 0xBFFA005A.
constexpr const char* kIviErrorFallback = "Unknown IVI error. The error code is not mapped.";
// Returned for negative statuses without a row in the VISA error table, for example 0xBFFF0014.
constexpr const char* kVisaErrorFallback = "Unknown VISA error. The error code is not mapped.";
// Used when the upper half of the status matches neither family, so no table is searched at all.
// The family fallbacks above mean instead that the family was recognized or chosen by the caller,
// but the individual code was not found.
constexpr const char* kGeneralFallback = "Unknown error, the error code is not mapped to VISA or IVI error scheme";

// Checks at compile time that codes rise strictly from row to row. Taking the array by reference
// lets the compiler deduce N, so adding or removing rows needs no separate count to be updated.
template <std::size_t N>
constexpr bool Sorted(const Message (&table)[N]) {
  // Starts at 1 because each step compares a row with the one before it. The test is >= rather
  // than >, so a repeated code fails as well as a misplaced one; with duplicates, the lookup would
  // reach just the first of the rows and leave the other text unreachable.
  for (std::size_t i = 1; i < N; ++i)
    if (table[i - 1].code >= table[i].code) return false;
  // Also reached for a table with a single row, where the loop body never runs and the order holds
  // trivially.
  return true;
}
// Binary search gives wrong answers without any warning on an unsorted range: a misplaced row
// could be missed and its code reported as unmapped. Failing the build here prevents that. A
// further table passed to Find should be added to this condition, as Find does not check the order
// itself.
static_assert(Sorted(kIviWarnings) && Sorted(kVisaCompletions) && Sorted(kIviErrors) && Sorted(kVisaErrors),
              "lookups search the tables by code");

// Finds the row whose code equals the status exactly and returns its text, or returns the fallback
// unchanged when there is none. The caller supplies both the table and the matching fallback, so
// this function needs no knowledge of families or signs. The table must be sorted in ascending
// order of code.
template <std::size_t N>
const char* Find(const Message (&table)[N], ViStatus status, const char* fallback) {
  // Converts the signed status to the unsigned form used in the tables. The conversion is modulo
  // 2^32 and so keeps the bit pattern: the status -1073807339 becomes 0xBFFF0015, the VISA timeout
  // row.
  const auto code = static_cast<std::uint32_t>(status);
  // One past the last row. It bounds the search and doubles as the result when every code in the
  // table is smaller than the one sought, so it must not be dereferenced.
  const Message* end = table + N;
  // Yields the first row whose code is not less than the one sought, which is not necessarily a
  // match. The lambda takes a row and a plain number because lower_bound passes the element first
  // and the searched value second, so no dummy Message has to be built.
  const Message* it =
      std::lower_bound(table, end, code, [](const Message& m, std::uint32_t c) { return m.code < c; });
  // The end test must come first, since && then skips reading it->code past the table. A search
  // for 0xBFFA7000 in the IVI errors runs off the end and gives the fallback. A search for
  // 0xBFFF0014 in the VISA errors stops at 0xBFFF0015, and the equality test rejects it; otherwise
  // the timeout text would be reported for an unrelated code.
  return it != end && it->code == code ? it->text : fallback;
}

}  // namespace

// Selects the table by sign alone and does not verify that the status belongs to the IVI family. A
// VISA code passed directly, such as 0xBFFF0015, finds no row and gives the IVI error fallback.
// Callers that do not know the family should go through StatusText.
const char* GetIviStatusText(ViStatus status) {
  // Table and fallback are chosen together, so an unmapped warning is never described as an error.
  // Negative means the top bit is set, which matches the 0xBFFA codes; the 0x3FFA codes have it
  // clear and are positive.
  return status < 0 ? Find(kIviErrors, status, kIviErrorFallback) : Find(kIviWarnings, status, kIviWarningFallback);
}

// Works as GetIviStatusText does, but on the VISA tables, and likewise leaves the family
// unchecked: an IVI code passed here ends in one of the VISA fallbacks.
const char* GetVisaStatusText(ViStatus status) {
  // The sign matters because low halves are reused between the two tables: 0xBFFF0080 reports a
  // window that is already mapped, whereas 0x3FFF0080 reports a wait that ended with more events
  // queued.
  return status < 0 ? Find(kVisaErrors, status, kVisaErrorFallback)
                    : Find(kVisaCompletions, status, kVisaWarningFallback);
}

// Entry point for a status of unknown origin. It settles the family first and then delegates, so
// the result is a specific text, a family fallback or the general fallback, and never a null
// pointer.
const char* StatusText(ViStatus status) {
  // Success has to be handled before the switch. Its upper half is 0x0000, which matches no case,
  // so it would otherwise be reported with the unknown-error text.
  if (status == VI_SUCCESS) return "";
  // The cast has to happen before the shift. Shifting a negative signed value typically copies the
  // sign bit downward, so 0xBFFF0015 would give 0xFFFFBFFF and match no case. As unsigned it gives
  // 0xBFFF, and 0x3FFF0006 gives 0x3FFF.
  switch (static_cast<std::uint32_t>(status) >> 16) {
    // The two IVI prefixes differ only in their top bit, 0x3FFA for warnings and 0xBFFA for
    // errors. They can share one branch because GetIviStatusText separates them again by sign.
    case 0x3FFAu:
    case 0xBFFAu:
      return GetIviStatusText(status);
    // The VISA prefixes follow the same pattern, with 0x3FFF for completions and warnings and
    // 0xBFFF for errors. An unlisted code with one of these prefixes still goes to the VISA
    // function and gets its fallback, not the general one.
    case 0x3FFFu:
    case 0xBFFFu:
      return GetVisaStatusText(status);
    // Catches everything with another upper half, whatever its sign. A status of 1, for example,
    // has the upper half 0x0000 and ends here, as does 0xBFFB0000 with 0xBFFB.
    default:
      return kGeneralFallback;
  }
}

}  // namespace quvek
