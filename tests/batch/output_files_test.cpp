// The output files of whole runs: a file of the name is replaced only by a
// complete new one, a link at the name is replaced and never followed, a
// failed write leaves nothing behind; several users and several runs share a
// folder safely.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/file_names.h"
#include "support/problems.h"
#include "support/pty_harness.h"

namespace {

using term::BatchResult;
using term::RunBatch;
using term::TempDir;

namespace fs = std::filesystem;

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string Utf8(std::string_view cp866) { return cp866::ToUtf8(cp866); }

const std::string kProgress = "Задача решена в процентах на 100";
const std::string kTableMessage = Utf8(CP866("Файл таблицы значений создать невозможно."));
const std::string kImageMessage = Utf8(CP866("График в формате PCX записать невозможно."));

// A link to an input file at each output name: the run replaces the links
// with its files, and the inputs keep their bytes.
TEST(BatchOutputFiles, LinkAtAnOutputNameIsReplacedNotFollowed) {
  TempDir dir;
  problems::WriteOsc(dir);
  fs::create_symlink("osc.ivp", dir.Path() / "oscosc.txt");
  fs::create_symlink("osc.rhs", dir.Path() / "oscosc.pcx");
  BatchResult r = RunBatch({MIVO_EXE, "osc.rhs", "osc.ivp"}, dir.Path());
  EXPECT_EQ(r.Exit.Code, 0) << r.Out;
  EXPECT_EQ(term::ReadFileBytes(dir / "osc.ivp"), problems::kOscConditions);
  EXPECT_EQ(term::ReadFileBytes(dir / "osc.rhs"), problems::kOscEquations);
  EXPECT_TRUE(IsRegularFile(dir / "oscosc.txt"));
  EXPECT_TRUE(IsRegularFile(dir / "oscosc.pcx"));
  EXPECT_EQ(term::ReadFileBytes(dir / "oscosc.txt").substr(0, 3), "   ");
  EXPECT_EQ(term::ReadFileBytes(dir / "oscosc.pcx").substr(0, 2), "\x0a\x05");
  EXPECT_EQ(Names(dir), Sorted({"osc.ivp", "osc.rhs", "oscosc.pcx", "oscosc.txt"}));
}

// A disk that fills while a file is written (the shell's file size limit,
// whose signal the run ignores whether or not its parent did, so that the
// write fails as on a full disk): the earlier file of that name stays as it
// was and no part of the new one is left. The table is fault 101; the image,
// status 5 with its message.
TEST(BatchOutputFiles, FullDiskKeepsTheEarlierFiles) {
  struct Case {
    const char* name;
    int blocks;  // of 512 bytes: 0 stops the table, 16 (8 KiB) the image only
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"table", 0, 101, kProgress + "\nRuntime error 101 at writing the value table.\n"},
      {"image", 16, 5, kProgress + "\n" + kImageMessage + "\n"},
  };
  for (const char* prelude : {"trap '' XFSZ; ", ""})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (*prelude ? ", ignored by the parent" : ""));
    TempDir dir;
    problems::WriteOsc(dir);
    dir.Write("oscosc.txt", "earlier table");
    dir.Write("oscosc.pcx", "earlier image");
    const std::string command = std::string(prelude) + "ulimit -f " + std::to_string(c.blocks) +
                                "; exec " + MIVO_EXE + " osc.rhs osc.ivp";
    BatchResult r = RunBatch({"/bin/sh", "-c", command}, dir.Path());
    ASSERT_FALSE(r.TimedOut);
    EXPECT_EQ(r.Exit.Code, c.status) << r.Out;
    EXPECT_EQ(r.Out, c.out);
    if (c.status == 5) {
      EXPECT_NE(term::ReadFileBytes(dir / "oscosc.txt"), "earlier table");
    } else {
      EXPECT_EQ(term::ReadFileBytes(dir / "oscosc.txt"), "earlier table");
    }
    EXPECT_EQ(term::ReadFileBytes(dir / "oscosc.pcx"), "earlier image");
    EXPECT_EQ(Names(dir), Sorted({"osc.ivp", "osc.rhs", "oscosc.pcx", "oscosc.txt"}));
  }
}

// Started with standard descriptors closed: the output files are what a
// run with all three open writes, and no console output lands in them.
TEST(BatchOutputFiles, ClosedStandardDescriptorsTakeNoOutput) {
  TempDir reference;
  problems::WriteOsc(reference);
  BatchResult ok = RunBatch({MIVO_EXE, "osc.rhs", "osc.ivp"}, reference.Path());
  ASSERT_EQ(ok.Exit.Code, 0) << ok.Out;
  for (const char* closing : {">&-", "<&-", "2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closing);
    TempDir dir;
    problems::WriteOsc(dir);
    BatchResult r = RunBatch({"/bin/sh", "-c", std::string("exec ") + MIVO_EXE + " osc.rhs osc.ivp " + closing},
                             dir.Path());
    ASSERT_FALSE(r.TimedOut);
    EXPECT_EQ(r.Exit.Code, 0);
    EXPECT_EQ(term::ReadFileBytes(dir / "oscosc.txt"), term::ReadFileBytes(reference / "oscosc.txt"));
    EXPECT_EQ(term::ReadFileBytes(dir / "oscosc.pcx"), term::ReadFileBytes(reference / "oscosc.pcx"));
  }
}

// Two runs that write the same names in one folder at the same time: each
// file is afterwards the complete file of one of the runs, never a mixture.
// The two problems take the same time, so their writes overlap.
TEST(BatchOutputFiles, SimultaneousRunsEachLeaveCompleteFiles) {
  const std::string first = "744 0 10 6 0 50 40 1 2 3 4 5 6 7 8 9 10 11\r\n";
  const std::string second = "744 0 10 6 0 50 40 2 3 4 5 6 7 8 9 10 11 12\r\n";
  // The files each run writes when it runs alone.
  std::string alone[2][2];
  for (int i = 0; i < 2; ++i) {
    TempDir dir;
    dir.Write("longa.rhs", problems::LongEquations());
    dir.Write("longa.ivp", i == 0 ? first : second);
    BatchResult r = RunBatch({MIVO_EXE, "longa.rhs", "longa.ivp"}, dir.Path());
    ASSERT_EQ(r.Exit.Code, 0) << r.Out;
    alone[i][0] = term::ReadFileBytes(dir / "longlong.txt");
    alone[i][1] = term::ReadFileBytes(dir / "longlong.pcx");
  }
  ASSERT_NE(alone[0][0], alone[1][0]);
  ASSERT_NE(alone[0][1], alone[1][1]);

  TempDir dir;
  dir.Write("longa.rhs", problems::LongEquations());
  dir.Write("longa.ivp", first);
  dir.Write("longb.rhs", problems::LongEquations());
  dir.Write("longb.ivp", second);
  const std::string mivo = MIVO_EXE;
  const std::string command = mivo + " longa.rhs longa.ivp >/dev/null & a=$!; " + mivo +
                              " longb.rhs longb.ivp >/dev/null & b=$!; " +
                              "wait $a; s=$?; wait $b; echo $s $?";
  int mixed[2] = {0, 0};
  constexpr int kPairs = 40;
  for (int pair = 0; pair < kPairs; ++pair) {
    BatchResult r = RunBatch({"/bin/sh", "-c", command}, dir.Path());
    ASSERT_FALSE(r.TimedOut);
    ASSERT_EQ(r.Out, "0 0\n") << "pair " << pair;
    for (int f = 0; f < 2; ++f) {
      const std::string got = term::ReadFileBytes(dir / (f == 0 ? "longlong.txt" : "longlong.pcx"));
      if (got != alone[0][f] && got != alone[1][f]) ++mixed[f];
    }
  }
  EXPECT_EQ(mixed[0], 0) << "tables that are neither run's table, of " << kPairs;
  EXPECT_EQ(mixed[1], 0) << "images that are neither run's image, of " << kPairs;
  EXPECT_EQ(Names(dir), Sorted({"longa.ivp", "longa.rhs", "longb.ivp", "longb.rhs",
                                "longlong.pcx", "longlong.txt"}));
}

// Running the programs as another user needs root (CI runs as root) and a
// folder that user can reach; without them these tests are skipped.
constexpr uid_t kUser = 65534;   // the one who runs the program
constexpr uid_t kOther = 65533;  // another user of the shared folder
const char* const kSetpriv = "/usr/bin/setpriv";

std::vector<std::string> AsUser(uid_t uid, std::vector<std::string> argv) {
  std::vector<std::string> full = {kSetpriv, "--reuid=" + std::to_string(uid),
                                   "--regid=" + std::to_string(uid), "--clear-groups"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// Empty when `dir` can be used by kUser; otherwise why not.
std::string WhyNotAsAnotherUser(const TempDir& dir) {
  if (::geteuid() != 0) return "switching users needs root";
  if (::access(kSetpriv, X_OK) != 0) return "setpriv (util-linux) is not installed";
  BatchResult r = RunBatch(
      AsUser(kUser, {"/bin/sh", "-c", std::string("test -w . && test -x ") + MIVO_EXE}),
      dir.Path());
  if (r.Exit.Code != 0) return "user 65534 cannot write the test folder or run the program";
  return {};
}

// Files of kUser: mode and owner set as that user's own files would be.
void OwnedBy(const std::string& path, uid_t uid, mode_t mode) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
  if (!IsLink(path)) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
}

// A folder every user may write in, with the sticky bit, like /tmp. Another
// user puts a link at one of the output names, pointing at a file of the user
// who runs the program. The link cannot be removed by that user (the sticky
// bit protects it), so the output cannot take the name: the run stops with
// the file's status, and the file the link points to keeps its bytes.
TEST(BatchSharedFolder, AnotherUsersLinkNeverWritesYourFile) {
  struct Case {
    const char* name;  // the output name the link takes
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"oscosc.txt", 4, kProgress + "\n" + kTableMessage + "\n"},
      {"oscosc.pcx", 5, kProgress + "\n" + kImageMessage + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir shared;
    TempDir home;  // the files of the user who runs the program
    ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
    if (std::string why = WhyNotAsAnotherUser(shared); !why.empty()) GTEST_SKIP() << why;
    const std::string precious = "my own notes\n";
    home.Write("notes", precious);
    OwnedBy(home / "notes", kUser, 0644);
    OwnedBy(home.Path().string(), kUser, 0755);
    problems::WriteOsc(shared);
    OwnedBy(shared / "osc.rhs", kUser, 0644);
    OwnedBy(shared / "osc.ivp", kUser, 0644);
    fs::create_symlink(home / "notes", shared.Path() / c.name);
    OwnedBy(shared / c.name, kOther, 0);

    BatchResult r = RunBatch(AsUser(kUser, {MIVO_EXE, "osc.rhs", "osc.ivp"}), shared.Path());
    ASSERT_FALSE(r.TimedOut);
    EXPECT_EQ(r.Exit.Code, c.status) << r.Out;
    EXPECT_EQ(r.Out, c.out);
    EXPECT_EQ(term::ReadFileBytes(home / "notes"), precious);
    EXPECT_TRUE(IsLink(shared / c.name));
    std::vector<std::string> want = {"osc.ivp", "osc.rhs", c.name};
    if (c.status == 5) want.push_back("oscosc.txt");
    EXPECT_EQ(Names(shared), Sorted(want)) << "no temporary file stays";
  }
}

// A read-only file at an output name is refused as it always was (status 4
// for the table, 5 for the image), and keeps its bytes.
TEST(BatchSharedFolder, ReadOnlyOutputFilesAreRefused) {
  struct Case {
    const char* name;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"oscosc.txt", 4, kProgress + "\n" + kTableMessage + "\n"},
      {"oscosc.pcx", 5, kProgress + "\n" + kImageMessage + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (std::string why = WhyNotAsAnotherUser(dir); why == "switching users needs root")
      GTEST_SKIP() << why;
    OwnedBy(dir.Path().string(), kUser, 0755);
    if (std::string why = WhyNotAsAnotherUser(dir); !why.empty()) GTEST_SKIP() << why;
    problems::WriteOsc(dir);
    dir.Write(c.name, "keep me");
    for (const char* name : {"osc.rhs", "osc.ivp"}) OwnedBy(dir / name, kUser, 0644);
    OwnedBy(dir / c.name, kUser, 0444);
    BatchResult r = RunBatch(AsUser(kUser, {MIVO_EXE, "osc.rhs", "osc.ivp"}), dir.Path());
    EXPECT_EQ(r.Exit.Code, c.status) << r.Out;
    EXPECT_EQ(r.Out, c.out);
    EXPECT_EQ(term::ReadFileBytes(dir / c.name), "keep me");
    std::vector<std::string> want = {"osc.ivp", "osc.rhs", c.name};
    if (c.status == 5) want.push_back("oscosc.txt");
    EXPECT_EQ(Names(dir), Sorted(want));
  }
}

// Input names in Cyrillic: the stem takes 4 characters of each name, and the
// files are named by characters, whole.
TEST(BatchOutputFiles, CyrillicNamesKeepBothHalvesOfTheStem) {
  struct Case {
    const char* equations;
    const char* conditions;
  };
  const Case cases[] = {
      {"жжжжж.rhs", "ёёёё.ivp"},
      {"abcж.rhs", "жж.ivp"},
      {"юя.rhs", "эюяяя.ivp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equations);
    TempDir dir;
    dir.Write(c.equations, problems::kOscEquations);
    dir.Write(c.conditions, problems::kOscConditions);
    BatchResult r = RunBatch({MIVO_EXE, c.equations, c.conditions}, dir.Path());
    EXPECT_EQ(r.Exit.Code, 0) << r.Out;
    std::string e = c.equations, k = c.conditions;
    const std::string stem = NameStemOf(e.substr(0, e.find('.')), k.substr(0, k.find('.')));
    EXPECT_EQ(Names(dir), Sorted({c.equations, c.conditions, stem + ".txt", stem + ".pcx"}));
  }
  EXPECT_EQ(NameStemOf("жжжжж", "ёёёё"), "жжжжёёёё");
  EXPECT_EQ(NameStemOf("abcж", "жж"), "abcжжж");
}

}  // namespace
