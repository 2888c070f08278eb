#pragma once
// The transfer of a range of setup memories between the document and an
// instrument, without windows: open the link, check the identity, then one
// memory after another, reporting each to the caller and stopping at the
// caller's cancel flag. The transfer dialog runs it on the shared transfer
// runner's worker with a copy of the memories and shows the result.
#include <atomic>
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

// Both run on the thread that runs the transfer.
struct CTransferCallbacks {
  // Download: the memory was read in full and is now `record` in the
  // container; also when the error poll after it reported errors.
  std::function<void(int memory, const STOREMEM& record)> Committed;
  // After each memory, with the count done.
  std::function<void(int done)> Progress;
};

class CMemoryTransfer {
 public:
  CMemoryTransfer(IResourceManager* manager, std::u16string resource, ETransferDirection direction)
      : m_Manager(manager), m_Resource(std::move(resource)), m_Direction(direction) {}

  // Transfers memories first..last of `memories` until `cancel` is set; it
  // is read before each memory. A download reads each memory into a new
  // record and puts it into the container only once all its replies were
  // read; a memory read in full stays even when the instrument then reports
  // errors.
  TRANSFERRESULT Run(CStoreMemContainer& memories, int first, int last, const std::atomic<bool>& cancel,
                     const CTransferCallbacks& callbacks = {});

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
