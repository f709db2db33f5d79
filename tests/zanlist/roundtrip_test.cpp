// From a member node's areas to a requester's reply: zanlist writes the list
// into the server's netfiles directory, the server takes it in without a word
// of complaint, and a PROG search and LISTSECTIONS and LISTMAGIC show what is
// on the member's disk. Also: the example station's member lists are what
// zanlist makes of the example members.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "server.h"
#include "support/replies.h"
#include "support/station.h"
#include "zanlist/zanlist.h"

namespace zlx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

int RunZanlist(const std::string& root, const std::vector<std::string>& args) {
  RealDisk disk(root);
  SystemClock clock;
  std::ostringstream console;
  int code = ZanlistMain(args, disk, clock, console, [&](const std::string& p) { return disk.HostPath(p); });
  EXPECT_EQ(code, 0) << console.str();
  return code;
}

// One file as the member has it on disk, and as a reply must show it.
struct MemberFile {
  std::string Path, Description;  // path below the member's directory
  std::size_t Length;
  DosDateTime Date;
};

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The two lines of a search hit: name, date yy/mm/dd, length; the description.
std::vector<std::string> HitLines(const MemberFile& f) {
  std::string date = FileDateText(f.Date);
  std::string length = std::to_string(f.Length);
  std::string name = f.Path.substr(f.Path.find_last_of('/') + 1);
  return {Padded(name, 30) + date.substr(0, 2) + "/" + date.substr(2, 2) + "/" + date.substr(4, 2) +
              std::string(10 - length.size(), ' ') + length,
          "     " + f.Description};
}

struct ServerRun {
  std::vector<std::string> Reply;  // the joined text lines of the reply
  std::vector<std::string> Subjects;
};

// Runs the server over the station with one request from 1:396/40.
ServerRun Serve(const TempDir& station, const std::vector<std::string>& request) {
  test::TestMessage m;
  m.Lines = request;
  station.Write("netmail/1.msg", m.Encode());
  RealDisk disk(station.Path());
  FixedClock clock({2026, 12, 22, 10, 30, 0});
  std::ostringstream console;
  EXPECT_EQ(ProgramMain({}, disk, clock, console), 2) << console.str();
  ServerRun run;
  int first = 0;
  for (int n = 2; station.Exists("netmail/" + std::to_string(n) + ".msg"); ++n) {
    run.Subjects.push_back(test::LoadMessage(station, "netmail/" + std::to_string(n) + ".msg").Subject());
    if (first == 0 && run.Subjects.back() == "Inquiry results.") first = n;
  }
  EXPECT_NE(first, 0) << "no reply";
  if (first == 0) return run;
  int count = 0;
  run.Reply = test::BodyLines(test::JoinedReply(station, "netmail", first, &count));
  return run;
}

// The wanted lines in the reply, in this order (other lines between them).
void ExpectContains(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto at = lines.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << "missing, or out of order: \"" << line << "\"";
    if (at == lines.end()) return;
  }
}

void ExpectTakenInSilently(const TempDir& station, const ServerRun& run, const std::string& listFile) {
  EXPECT_TRUE(station.Exists("filelists/" + listFile));
  EXPECT_EQ(station.List("netfiles"), std::vector<std::string>{});
  EXPECT_EQ(std::count(run.Subjects.begin(), run.Subjects.end(), "File List Response."), 0);
}

TEST(RoundTrip, AreasBuiltHereAreSearchableAtTheServer) {
  TempDir station;
  test::BuildStation(station);
  const std::vector<MemberFile> files = {
      {"member/arc/PKZ204G.EXE", "PKZIP 2.04g archiver, self-extracting", 202574, {1993, 2, 1, 12, 0, 0}},
      {"member/arc/arj241.exe", "ARJ 2.41 archiver", 212480, {2025, 11, 30, 23, 0, 0}},
      {"member/docs/FAQ.TXT", "Frequently asked questions", 0, {2026, 12, 21, 8, 15, 0}},
  };
  for (const MemberFile& f : files) {
    station.Write(f.Path, std::string(f.Length, 'x'));
    station.SetDate(f.Path, f.Date);
  }
  station.Write("member/arc/FILES.BBS",
                "; archivers\r\nPKZ204G.EXE [4] PKZIP 2.04g archiver,\r\n            | self-extracting\r\n"
                "ARJ241.EXE  11-30-25 11:00p 212,480 ARJ 2.41 archiver\r\n");
  station.Write("member/docs/files.bbs", "faq.txt\r\n  Frequently asked questions\r\n");
  RunZanlist(station.Path() + "/member",
             {"--address", "1:396/17", "--name", "Test Member", "--phone", "555-123-4567", "--magic",
              "FILES=Every file here, zipped", "--area", "Archivers=arc", "--area", "Docs=docs", "-o",
              station.Path() + "/netfiles"});

  ServerRun run = Serve(station, {"PROG .", "LISTSECTIONS 1:396/17", "LISTMAGIC 1:396/17"});
  ExpectTakenInSilently(station, run, "0118C011.asf");
  std::vector<std::string> wanted;
  for (std::size_t i : {0, 1, 2}) {
    std::vector<std::string> hit = HitLines(files[i]);
    wanted.insert(wanted.end(), hit.begin(), hit.end());
  }
  ExpectContains(run.Reply, wanted);
  ExpectContains(run.Reply, {"Test_Member, 555-123-4567", "     Archivers", "     Docs"});
  ExpectContains(run.Reply, {"Test_Member, 555-123-4567", "FILES      Every file here, zipped"});
}

// The example members' areas (all, or the one named), as
// examples/members/make-areas.sh makes them.
std::string MakeExampleAreas(const TempDir& dir, const std::string& member = "") {
  const std::string script = std::string(ZLX_SOURCE_DIR) + "/examples/members/make-areas.sh";
  const std::string dest = dir.Path() + "/members";
  EXPECT_EQ(std::system(("sh '" + script + "' '" + dest + "' " + member).c_str()), 0);
  return dest;
}

TEST(RoundTrip, TheExampleStationsMemberListsAreWhatZanlistMakes) {
  TempDir dir;
  dir.MakeDir("out");
  const std::string members = MakeExampleAreas(dir);
  for (const auto& member : fs::directory_iterator(members)) RunZanlist(member.path(), {"-o", dir / "out"});
  const fs::path committed = fs::path(ZLX_SOURCE_DIR) / "examples" / "station" / "filelists";
  std::vector<std::string> names;
  for (const auto& list : fs::directory_iterator(committed)) names.push_back(list.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(dir.List("out"), names);
  for (const std::string& name : names) {
    std::ifstream in(committed / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dir.Read("out/" + name), bytes) << name << ": run examples/make-lists.sh after changing the members";
  }
}

TEST(RoundTrip, AnExampleMembersListIsSearchableAtTheServer) {
  TempDir station;
  test::BuildStation(station);
  const std::string members = MakeExampleAreas(station, "zuiderzee");
  RunZanlist(members + "/zuiderzee", {"-o", station / "netfiles"});
  ServerRun run = Serve(station, {"PROG .", "LISTSECTIONS 2:280/100", "LISTMAGIC 2:280/100"});
  ExpectTakenInSilently(station, run, "02118064.asf");
  // As the manifest and files.bbs of examples/members/zuiderzee have them.
  std::vector<std::string> wanted;
  for (const MemberFile& f : {MemberFile{"NETHACK3.ZIP", "NetHack 3.1 dungeon adventure, with zip sources", 655360,
                                         {1993, 2, 22, 12, 0, 0}},
                              MemberFile{"TETRIS.ZIP", "Falling blocks", 31200, {1990, 5, 5, 12, 0, 0}}}) {
    std::vector<std::string> hit = HitLines(f);
    wanted.insert(wanted.end(), hit.begin(), hit.end());
  }
  ExpectContains(run.Reply, wanted);
  ExpectContains(run.Reply, {"Zuiderzee_Point, 020-555-0100", "     Games", "     Empty Section"});
  ExpectContains(run.Reply, {"Zuiderzee_Point, 020-555-0100", "No Magic Filenames at this node"});
}

}  // namespace
}  // namespace zlx
