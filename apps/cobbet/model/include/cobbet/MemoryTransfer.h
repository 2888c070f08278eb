#pragma once
// The transfer of a range of setup memories between the document and an
// instrument, without windows: open the link, check the identity, then one
// memory after another, reporting each to the caller and stopping at the
// caller's cancel flag. The transfer dialog runs it and shows the result.
#include <functional>
#include <string>

#include "cobbet/ScpiErrors.h"
#include "cobbet/StoreMem.h"
#include "visa/visacom.h"

namespace vek::cobbet {

enum class ETransferDirection { kUpload = 1, kDownload = 2 };

enum class ETransferOutcome {
  kCompleted,   // "Transfer has completed."
  kAborted,     // cancelled between memories: "Transfer has been aborted."
  kWrongModel,  // the identity check failed; nothing was transferred
  kComError,    // a VISA failure, a value that cannot be sent, a reply that cannot be read
  kScpiError,   // the instrument reported errors
};

struct TRANSFERRESULT {
  ETransferOutcome Outcome = ETransferOutcome::kCompleted;
  std::u16string Message;  // the text to show
  int Transferred = 0;     // memories written, or read into the document
};

struct TRANSFERCALLBACKS {
  // A memory read into the document (download): the document is modified.
  std::function<void(int memory)> Committed;
  // After each memory, with the count done; the dialog advances its progress
  // bar and serves its window here, where Cancel may clear the flag.
  std::function<void(int done)> Progress;
};

class CMemoryTransfer {
 public:
  CMemoryTransfer(IResourceManager* manager, std::u16string resource, ETransferDirection direction)
      : m_Manager(manager), m_Resource(std::move(resource)), m_Direction(direction) {}

  // Transfers memories first..last of `memories` while `keepGoing` stays
  // true; it is read before each memory. A download reads each memory into
  // a new record and puts it into the document only once it is complete.
  TRANSFERRESULT Run(CStoreMemContainer& memories, int first, int last, const bool& keepGoing,
                     const TRANSFERCALLBACKS& callbacks = {});

 private:
  IResourceManager* m_Manager;
  std::u16string m_Resource;
  ETransferDirection m_Direction;
};

// "SCPI Error(s)\n\n" and one "(%d) %s\n" line per entry.
std::u16string FormatScpiErrors(const CScpiException& exception);

// A serial-number field shorter than this is no instrument of the series.
inline constexpr std::size_t kMinSerialLength = 8;

}  // namespace vek::cobbet
