// The flow-file attachment. A second run before the mailer has sent the list
// names the same file again, so a line already there is not repeated.
#include "zanlist/deliver.h"

#include <sstream>

#include "core/busyflag.h"
#include "core/run.h"
#include "core/text.h"
#include "zanlist/paths.h"

namespace zlx {

namespace {

// A flow line without the flag a mailer reads in front of the path
// (^ delete, # truncate, ~ skip and so on).
std::string FlowPath(const std::string& line) {
  if (!line.empty() && std::string("^#~!@-").find(line[0]) != std::string::npos) return line.substr(1);
  return line;
}

struct FlowState {
  bool Names = false;      // a line names the file
  bool LastOpen = false;   // the last line has no line end
};

FlowState ReadFlow(Disk& disk, const std::string& flow, const std::string& hostPath) {
  FlowState state;
  std::string all = InFile(disk, flow).ReadBytes(static_cast<std::size_t>(-1));
  state.LastOpen = !all.empty() && all.back() != '\n' && all.back() != '\r';
  TextReader in(disk, flow);
  for (std::string line; in.ReadLine(line);)
    state.Names = state.Names || FlowPath(line) == hostPath;
  return state;
}

}  // namespace

Attachment AttachToFlow(Disk& disk, const Clock& clock, const std::string& outbound, const NodeAddress& own,
                        const NodeAddress& server, const std::string& hostPath) {
  std::ostringstream quiet;
  Run run(disk, clock, quiet);  // what the busy flag works with
  run.config.SystemAddress = own;  // the mark in the flag
  const std::string dir = OutboundDirectory(outbound, own.Zone, server);
  if (!disk.IsDirectory(dir)) disk.MakeDirectory(dir);

  const std::string base = JoinSysopPath(dir, LowerCase(OutboundName(server)));
  Attachment result{base + ".flo"};
  BusyFlag flag(run, base);
  result.Busy = !flag.Taken();
  if (result.Busy) return result;
  FlowState state;
  const bool exists = !FileMissing(disk, result.FlowFile);
  if (exists) state = ReadFlow(disk, result.FlowFile, hostPath);
  result.AlreadyThere = state.Names;
  if (state.Names) return result;
  OutFile out(disk, result.FlowFile, exists);
  if (state.LastOpen) out.Write("\r\n");  // never glue the path onto another tool's last line
  out.Line(hostPath);
  out.Close();
  flag.Release();
  return result;
}

}  // namespace zlx
