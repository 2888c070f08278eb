// An outside VISA client, pyvisa with its pure-Python backend, queries the
// virtual load over TCP and gets the same replies as our library does, and
// reaches it over a pseudo-terminal, a serial line, too.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "vekload/virtual_load.h"
#include "visa_fixture.h"

namespace vek::test {
namespace {

// Debian's interpreter: the one the python3-pyvisa packages install into.
constexpr const char* kPython = "/usr/bin/python3";

bool PyvisaAvailable() {
  const std::string check = std::string(kPython) + " -c 'import pyvisa, pyvisa_py' >/dev/null 2>&1";
  return std::system(check.c_str()) == 0;
}

// Sends the messages through pyvisa-py: a query's reply is one line of its
// output; a message ending in no '?' is only written.
std::vector<std::string> QueryWithPyvisa(const std::string& resource, const std::vector<std::string>& queries) {
  std::string script =
      "import sys, pyvisa\n"
      "rm = pyvisa.ResourceManager('@py')\n"
      "inst = rm.open_resource(sys.argv[1], read_termination='\\n', write_termination='\\n', timeout=5000)\n"
      "for q in sys.argv[2:]:\n"
      "    if q.endswith('?'):\n"
      "        print(inst.query(q))\n"
      "    else:\n"
      "        inst.write(q)\n"
      "inst.close()\n";
  std::string command = std::string("timeout 60 ") + kPython + " -c \"$VEK_PYVISA_SCRIPT\" '" + resource + "'";
  for (const std::string& q : queries) command += " '" + q + "'";
  setenv("VEK_PYVISA_SCRIPT", script.c_str(), 1);
  std::vector<std::string> lines;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return lines;
  std::array<char, 4096> buffer{};
  while (::fgets(buffer.data(), static_cast<int>(buffer.size()), out)) {
    std::string line(buffer.data());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(::pclose(out), 0);
  return lines;
}

class PyvisaClient : public VisaTest {};

TEST_F(PyvisaClient, GetsTheSameRepliesAsOurLibrary) {
  // A declared dependency of the build (python3-pyvisa-py): missing means a broken set-up.
  ASSERT_TRUE(PyvisaAvailable()) << "pyvisa-py is not installed";
  vekload::VirtualLoad load;
  load.StartTcp();
  // NOSUCH is unknown to the load: no reply, an error queued.
  const std::vector<std::string> queries = {"*IDN?", "CURR 1.5;CURR?", "MEAS:VOLT?", "NOSUCH", "SYST:ERR?"};

  const std::vector<std::string> theirs = QueryWithPyvisa(load.TcpResource(), queries);
  const std::vector<std::string> transcript = load.Transcript();
  load.ClearTranscript();

  std::vector<std::string> ours;
  {
    auto m = Open(load.TcpResource());
    ASSERT_TRUE(m);
    for (const std::string& q : queries) {
      if (q.back() != '?') {
        ASSERT_EQ(Write(m.Get(), q), S_OK);
        ours.push_back("");
        continue;
      }
      std::string reply = Query(m.Get(), q);
      if (!reply.empty() && reply.back() == '\n') reply.pop_back();
      ours.push_back(reply);
    }
  }
  ASSERT_EQ(transcript, queries) << "pyvisa sent each query as one message";
  ASSERT_EQ(load.Transcript(), queries);
  ASSERT_EQ(theirs.size(), 4u);
  EXPECT_EQ(theirs[0], load.Identity());
  EXPECT_EQ(theirs[0], ours[0]);
  EXPECT_EQ(theirs[1], ours[1]);
  EXPECT_EQ(theirs[2], ours[2]);
  EXPECT_EQ(theirs[3], ours[4]);
  EXPECT_EQ(ours[4].rfind("-113", 0), 0u) << ours[4];
}

// Over a serial line pyvisa-py needs PySerial (python3-serial), which the
// set-up installs with pyvisa.
TEST_F(PyvisaClient, ReachesTheLoadOverAPseudoTerminal) {
  ASSERT_TRUE(PyvisaAvailable()) << "pyvisa-py is not installed";
  ASSERT_EQ(std::system((std::string(kPython) + " -c 'import serial' >/dev/null 2>&1").c_str()), 0)
      << "PySerial (python3-serial) is not installed";
  vekload::VirtualLoad load;
  ASSERT_FALSE(load.StartPty().empty());
  const std::vector<std::string> queries = {"*IDN?", "CURR 1.5;CURR?"};
  const std::vector<std::string> theirs = QueryWithPyvisa(load.PtyResource(), queries);
  ASSERT_EQ(theirs.size(), 2u);
  EXPECT_EQ(theirs[0], load.Identity());
  EXPECT_EQ(load.Transcript(), queries);
}

}  // namespace
}  // namespace vek::test
