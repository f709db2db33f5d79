// The files of a small station, written through the disk seam.
#include "support/station_builder.h"

#include "core/files.h"

namespace zlx::test {

// Makes the directories first, then writes the files one by one through a local helper that opens,
// writes and closes each. The configuration names those same directories, so the two lists must
// change together.
void BuildStation(Disk& disk, const StationSpec& layout) {
  for (const char* d : {"netmail", "netfiles", "filelists", "outbound"}) disk.MakeDirectory(d);
  if (layout.BackupDirectory) disk.MakeDirectory("backup");
  auto write = [&](const char* name, const std::string& bytes) {
    OutFile out(disk, name);
    out.Write(bytes);
    out.Close();
  };
  // Origin gets its CR LF here; ExtraConfig comes last and must end its own lines.
  write("zandrlox.cfg",
        "NODE 1:396/1\r\nNETMAIL netmail\r\nNETFILES netfiles\r\nFILELISTS filelists\r\n"
        "OUTPATH outbound\r\nORIGIN " + layout.Origin + "\r\n" + layout.ExtraConfig);
  write("zandrhlp.txt", "Send HELP for help.\r\n");
  write("zandrreg.txt", "Send REGISTER to register.\r\n");
  write("zandrlox.reg", "");
  write("zandrlox.rte", "NORM ALL\r\n");
  if (!layout.Control.empty()) write("zandrlox.ctl", layout.Control);
}

}  // namespace zlx::test
