#include "trellan/RilloImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "text/number_text.h"
#include "appcommon/FileReason.h"
#include "appcommon/WideText.h"

namespace vek::trellan {
namespace {

constexpr std::array<std::u16string_view, 4> kNormalModes{u"CC", u"CR", u"CV", u"CP"};
constexpr std::array<std::u16string_view, 2> kFastModes{u"CC", u"CR"};

struct RILLOTYPE {
  char Speed;                               // header word 2
  std::span<const std::u16string_view> Modes;  // accepted header word 1
  const char16_t* ModeList;                 // the modes, as a refusal names them
  const char16_t* OtherSpeed;               // why a file of the other speed type is refused
};

constexpr RILLOTYPE kNormalType{'N', kNormalModes, u"CC, CR, CV, CP",
                                u"It is a fast (F) file, which only program 11 takes."};
constexpr RILLOTYPE kFastType{'F', kFastModes, u"CC, CR",
                              u"It is a normal-speed (N) file, which only programs 1 to 10 take."};

// Reads a file the way a text-mode line read does: CR LF becomes LF, and each
// read takes at most kRilloLineLimit characters or up to and with a LF.
class CLineReader {
 public:
  explicit CLineReader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      m_Error = errno;
      return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return;  // no error: not a file
    }
    m_File = ::fdopen(fd, "rb");
    if (!m_File) {
      m_Error = errno;
      ::close(fd);
    }
  }
  ~CLineReader() {
    if (m_File) std::fclose(m_File);
  }
  CLineReader(const CLineReader&) = delete;
  CLineReader& operator=(const CLineReader&) = delete;

  bool IsOpen() const { return m_File != nullptr; }
  // Why it could not be opened; 0 when it is open or no regular file.
  int Error() const { return m_Error; }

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
  int m_Error = 0;
};

// A header word as a refusal quotes it: printable ASCII, others as '?', and
// no more of it than a reader needs.
std::u16string Shown(std::string_view word) {
  constexpr std::size_t kShownLength = 20;
  std::u16string shown;
  for (char c : word.substr(0, kShownLength))
    shown.push_back(c >= 32 && c < 127 ? static_cast<char16_t>(c) : u'?');
  if (word.size() > kShownLength) shown += u"...";
  return shown;
}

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

std::unique_ptr<CProgram> CRilloImport::Refuse(std::u16string reason) {
  m_Reason = std::move(reason);
  return nullptr;
}

std::unique_ptr<CProgram> CRilloImport::Import(bool fast) {
  const RILLOTYPE& type = fast ? kFastType : kNormalType;
  m_Reason.clear();
  CLineReader reader(m_Path);
  if (!reader.IsOpen()) return Refuse(reader.Error() ? app::SystemErrorReason(reader.Error()) : u"It is no file.");

  std::string line;
  if (!reader.ReadLine(line)) return Refuse(u"The file is empty.");
  text::CTextScanner header(line);
  std::string_view modeWord, speedWord;
  if (!header.Word(modeWord) || !header.Word(speedWord))
    return Refuse(u"Its first line is no Rillo header (mode, speed type and a third word).");
  const char speed = speedWord.size() == 1 ? static_cast<char>(speedWord[0] & ~0x20) : '\0';
  if (speed != 'N' && speed != 'F')
    return Refuse(u"Its speed type \"" + Shown(speedWord) + u"\" is neither N nor F.");
  if (speed != type.Speed) return Refuse(type.OtherSpeed);
  std::u16string mode;
  if (!IsMode(modeWord, type.Modes, mode))
    return Refuse(u"Its mode \"" + Shown(modeWord) + u"\" is none of " + type.ModeList + u".");

  auto program = std::make_unique<CProgram>();
  program->Mode = std::u16string(1, static_cast<char16_t>(type.Speed)) + mode;
  program->Vrange = 2;
  program->Crange = 2;
  while (reader.ReadLine(line)) {
    if (fast && program->Steps.GetCount() == kFastStepCount) {
      // Counted to the end, so the refusal says how far the file goes.
      int lines = kFastStepCount + 1;
      while (reader.ReadLine(line)) ++lines;
      return Refuse(u"It has " + app::FromUtf8(std::to_string(lines)) + u" data lines; program 11 takes at most " +
                    app::FromUtf8(std::to_string(kFastStepCount)) + u" steps.");
    }
    auto step = std::make_unique<STEPDATA>();
    // In double: a long step time keeps its milliseconds.
    double time = 0.0;
    text::CTextScanner scan(line);
    if (scan.Float(step->Value) && scan.Double(time)) scan.Int(step->Ramp);
    if (fast) {
      program->TimeSlice = static_cast<float>(time);
    } else {
      const STEPTIME split = SecondsToTime(time);
      step->Hours = split.Hours;
      step->Minutes = split.Minutes;
      step->Seconds = split.Seconds;
    }
    program->Steps.Add(std::move(step));
  }
  if (fast) {
    if (program->Steps.GetCount() == 0) return Refuse(u"It has no data lines.");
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
