#include "trellan/RilloImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "text/number_text.h"
#include "appcommon/WideText.h"

namespace vek::trellan {
namespace {

struct RILLOTYPE {
  char Speed;                               // header word 2
  std::span<const std::u16string_view> Modes;  // accepted header word 1
};

constexpr std::array<std::u16string_view, 4> kNormalModes{u"CC", u"CR", u"CV", u"CP"};
constexpr std::array<std::u16string_view, 2> kFastModes{u"CC", u"CR"};

// Reads a file the way a text-mode line read does: CR LF becomes LF, and each
// read takes at most kRilloLineLimit characters or up to and with a LF.
class CLineReader {
 public:
  explicit CLineReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return;
    }
    m_File = ::fdopen(fd, "rb");
    if (!m_File) ::close(fd);
  }
  ~CLineReader() {
    if (m_File) std::fclose(m_File);
  }
  CLineReader(const CLineReader&) = delete;
  CLineReader& operator=(const CLineReader&) = delete;

  bool IsOpen() const { return m_File != nullptr; }

  bool ReadLine(std::string& line) {
    line.clear();
    while (line.size() < kRilloLineLimit) {
      int c = Next();
      if (c == EOF) break;
      line.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    return !line.empty();
  }

 private:
  int Next() {
    int c = m_Pending != EOF ? m_Pending : std::getc(m_File);
    m_Pending = EOF;
    if (c == '\r') {
      const int after = std::getc(m_File);
      if (after == '\n') return '\n';
      m_Pending = after;
    }
    return c;
  }

  std::FILE* m_File = nullptr;
  int m_Pending = EOF;
};

bool IsMode(std::string_view word, std::span<const std::u16string_view> modes,
            std::u16string& canonical) {
  const std::u16string wide = app::FromUtf8(word);
  for (std::u16string_view mode : modes) {
    if (app::EqualsNoCase(wide, mode)) {
      canonical = mode;
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<CProgram> CRilloImport::ImportNsp() { return Import(false); }

std::unique_ptr<CProgram> CRilloImport::ImportFsp() { return Import(true); }

std::unique_ptr<CProgram> CRilloImport::Import(bool fast) {
  const RILLOTYPE type = fast ? RILLOTYPE{'F', kFastModes} : RILLOTYPE{'N', kNormalModes};
  CLineReader reader(m_Path);
  if (!reader.IsOpen()) return nullptr;

  std::string line;
  if (!reader.ReadLine(line)) return nullptr;
  text::CTextScanner header(line);
  std::string_view modeWord, speedWord;
  if (!header.Word(modeWord) || !header.Word(speedWord)) return nullptr;
  if (speedWord.size() != 1 || (speedWord[0] & ~0x20) != type.Speed) return nullptr;
  std::u16string mode;
  if (!IsMode(modeWord, type.Modes, mode)) return nullptr;

  auto program = std::make_unique<CProgram>();
  program->Mode = std::u16string(1, static_cast<char16_t>(type.Speed)) + mode;
  program->Vrange = 2;
  program->Crange = 2;
  while (reader.ReadLine(line)) {
    if (fast && program->Steps.GetCount() == kFastStepCount) return nullptr;  // too many lines
    auto step = std::make_unique<STEPDATA>();
    float time = 0.0f;
    text::CTextScanner scan(line);
    if (scan.Float(step->Value) && scan.Float(time)) scan.Int(step->Ramp);
    if (fast) {
      program->TimeSlice = time;
    } else {
      const STEPTIME split = SecondsToTime(time);
      step->Hours = split.Hours;
      step->Minutes = split.Minutes;
      step->Seconds = split.Seconds;
    }
    program->Steps.Add(std::move(step));
  }
  if (fast) {
    if (program->Steps.GetCount() == 0) return nullptr;
    program->EndAdrs = static_cast<std::uint16_t>(program->Steps.GetCount());
  }
  return program;
}

bool ImportRilloData(const std::string& path, CProgram& target) {
  CRilloImport import(path);
  const std::unique_ptr<CProgram> imported =
      target.IsFast() ? import.ImportFsp() : import.ImportNsp();
  if (!imported) return false;
  target.CopyFrom(*imported, false);
  return true;
}

}  // namespace vek::trellan
