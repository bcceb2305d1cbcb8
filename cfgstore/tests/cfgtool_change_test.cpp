// cfgtool as built, run in the sandbox: the commands that change a file
// (set, del, batch, update, restore, recover), their dry runs, and the lock
// they hold.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cfgtool_test.h"
#include "plexa/dir_lock.h"

namespace cfgtool_test {
namespace {

// Checks both results of a save: the new text in the file and the exact old bytes in the "-bak". A
// set that succeeds prints nothing and exits with 0.
TEST_F(CfgtoolTest, SetStoresTheValueAndKeepsTheBackup) {
  // The expected text is the whole file, not just the key that was set, so a change that leaks
  // into another key or section fails the case too. An empty value and one that starts with "-"
  // are ordinary values here.
  struct {
    const char* section;
    const char* key;
    const char* value;
    std::string file;
  } const cases[] = {
      {"network", "ip", "10.0.0.2", CamSavedWith("ip=192.168.1.88\n", "ip=10.0.0.2\n")},
      {"network", "http_port", "8080",  // the first of two
       CamSavedWith("http_port=80\n", "http_port=8080\n")},
      {"network", "title", "Gate 1 ; east", CamSavedWith("title=\n", "title=Gate 1 ; east\n")},
      {"network", "title", "-1", CamSavedWith("title=\n", "title=-1\n")},
      {"system", "model", "", CamSavedWith("model=VUK-R210\n", "model=\n")},
      // A new key ends its section; a new section goes before the last one.
      {"system", "language", "en",
       CamSavedWith("model=VUK-R210\n", "model=VUK-R210\nlanguage=en\n")},
      {"audio", "enable", "1", CamSavedWith("\n[end]\n", "\n[audio]\nenable=1\n\n[end]\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    ASSERT_TRUE(sb::WriteFile(kFile, kCam));
    // The case before left a "-bak" with these same bytes. Were it kept, the last check would pass
    // even if this run made no backup.
    remove(kBak);
    ExpectRun({"set", kFile, c.section, c.key, c.value}, 0, "", "");
    EXPECT_EQ(sb::ReadFileOr(kFile), c.file);
    EXPECT_EQ(sb::ReadFileOr(kBak), kCam);
  }
}

// As on the device, a file without sections is taken as the store's
// skeleton when it is changed.
TEST_F(CfgtoolTest, SetOnFileWithoutSectionsStartsFromTheSkeleton) {
  // The comment is dropped by the save, which writes sections and keys alone. Afterwards the
  // original line survives in the "-bak", which the last check reads.
  ASSERT_TRUE(sb::WriteFile(kFile, "; nothing yet\n"));

  sb::RunResult r = Cfgtool({"set", kFile, "system", "model", "VUK-R210"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // A new section goes just before the last one, so [system] lands between the skeleton's two
  // sections instead of at the end.
  EXPECT_EQ(sb::ReadFileOr(kFile),
            "\n[oxlen]\ndevice=oxlentech\n"
            "\n[system]\nmodel=VUK-R210\n"
            "\n[tail]\ndevice=oxlentech\n");
  EXPECT_EQ(sb::ReadFileOr(kBak), "; nothing yet\n");
}

// Names and values the reader would refuse are refused before anything is
// written.
TEST_F(CfgtoolTest, SetRefusesWhatTheReaderWouldRefuse) {
  // One case for each way to be refused: "=" would end the key name early, "]" would end the
  // section name, a line feed would end the value, and an empty name is no name. The empty key
  // leaves two spaces in its message. The 2 in brackets is the setters' answer for a bad
  // parameter.
  struct {
    const char* section;
    const char* key;
    const char* value;
    const char* err;
  } const cases[] = {
      {"network", "a=b", "1",
       "cfgtool: /tmp/cfg/cam.cfg: cannot set a=b in [network]: bad name, value or path (2)\n"},
      {"net]work", "ip", "1",
       "cfgtool: /tmp/cfg/cam.cfg: cannot set ip in [net]work]: bad name, value or path (2)\n"},
      {"network", "ip", "two\nlines",
       "cfgtool: /tmp/cfg/cam.cfg: cannot set ip in [network]: bad name, value or path (2)\n"},
      {"network", "", "1",
       "cfgtool: /tmp/cfg/cam.cfg: cannot set  in [network]: bad name, value or path (2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    sb::RunResult r = Cfgtool({"set", kFile, c.section, c.key, c.value});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.err);
  }
  // Nothing rewrites the file between the cases, so one check after the loop covers them all.
  ExpectUntouched();
}

// cfgtool as built, as root or (as_nobody) as an unprivileged user: root
// reads and writes whatever the permission bits say.
sb::RunResult CfgtoolAs(bool as_nobody, const std::vector<std::string>& args) {
  if (!as_nobody) return Cfgtool(args);
  const char kOut[] = "/tmp/nobody.out";
  const char kErr[] = "/tmp/nobody.err";
  sb::RunResult r;
  // The callable hands back a status and nothing else, so the output of the run travels through
  // two files, read again once the unprivileged part is over.
  r.status = sb::RunAsNobody([&] {
    sb::RunResult child = Cfgtool(args);
    // 99 stands for output that could not be handed over. No case expects it, so such a failure
    // shows up as a wrong status and not as a run that printed nothing.
    return sb::WriteFile(kOut, child.out) && sb::WriteFile(kErr, child.err) ? child.status : 99;
  });
  r.out = sb::ReadFileOr(kOut);
  r.err = sb::ReadFileOr(kErr);
  // Removed so that a later call cannot pick up this output if it fails to write its own.
  remove(kOut);
  remove(kErr);
  return r;
}

// Fills the file system of dir until a write fails for want of space.
void Fill(const std::string& dir) {
  FILE* file = fopen((dir + "/fill").c_str(), "w");
  ASSERT_NE(file, nullptr);
  const std::string block(4096, 'x');
  // The flush pushes each block out of the stream's buffer, so a full file system is noticed at
  // the block that no longer fits. The file is left in place, since it is what keeps the space
  // taken.
  while (fwrite(block.data(), 1, block.size(), file) == block.size() && fflush(file) == 0) {
  }
  fclose(file);
}

// A save that fails names the directory it could not write in and the
// system's reason; the file stays as it was.
TEST_F(CfgtoolTest, AFailedSaveNamesTheDirectoryAndTheReason) {
  // The cases differ in why the directory cannot be written: a read-only mount, no space, no
  // permission. The update case shows that a merge reports the same reason behind a prefix of its
  // own.
  struct {
    const char* name;
    const char* dir;
    bool as_nobody;
    std::vector<std::string> args;  // FILE is dir/cam.cfg
    const char* err;
  } const cases[] = {
      {"read-only mount",
       "/tmp/ro",
       false,
       {"set", "network", "ip", "10.0.0.2"},
       "cannot save: /tmp/ro: Read-only file system"},
      {"read-only mount, update",
       "/tmp/ro",
       false,
       {"update", kUpdate},
       "update failed: cannot save: /tmp/ro: Read-only file system"},
      {"full file system",
       "/tmp/full",
       false,
       {"del", "network", "title"},
       "cannot save: /tmp/full: No space left on device"},
      {"no write permission",
       "/tmp/mine",
       true,
       {"set", "network", "ip", "10.0.0.2"},
       "cannot save: /tmp/mine: Permission denied"},
  };
  ASSERT_TRUE(sb::WriteFile(kUpdate, Framed("[network]\nip=10.0.0.2\n")));
  ASSERT_EQ(chmod(kUpdate, 0644), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.dir) + "/cam.cfg";
    // A small limit, so that Fill runs out of space after a few blocks of 4096 bytes. The file has
    // to be written before the mount is made read-only or filled up.
    ASSERT_TRUE(sb::MountTmpfs(c.dir, 64 * 1024));
    ASSERT_TRUE(sb::WriteFile(file, kCam));
    // With 0755 and 0644 the unprivileged user can enter the directory and read the file but
    // cannot create a file beside it. The load therefore succeeds, and it is the save that fails.
    ASSERT_EQ(chmod(c.dir, 0755), 0);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    const bool read_only = strcmp(c.dir, "/tmp/ro") == 0;
    if (read_only) {
      ASSERT_TRUE(sb::MakeReadOnly(c.dir));
    } else if (strcmp(c.dir, "/tmp/full") == 0) {
      // An ASSERT inside Fill leaves Fill alone, not its caller. This wrapper ends the test as
      // well, so the case cannot go on with a file system that still has room.
      ASSERT_NO_FATAL_FAILURE(Fill(c.dir));
    }
    std::vector<std::string> args = {c.args[0], file};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    sb::RunResult r = CfgtoolAs(c.as_nobody, args);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "cfgtool: " + file + ": " + c.err + "\n");
    EXPECT_EQ(sb::ReadFileOr(file), kCam);
    // A read-only case has two mounts to undo at the same path, so it unmounts once here and once
    // more below. The next case may use that path again and must find it free.
    if (read_only) {
      ASSERT_TRUE(sb::Unmount(c.dir));
    }
    ASSERT_TRUE(sb::Unmount(c.dir));
  }
}

// One exit status for each kind of path: 0 for a file that loads, 1 for
// one that is not there, 3 for one that cannot be read, or changed.
TEST_F(CfgtoolTest, EveryKindOfPathHasOneExitStatus) {
  const char kFifo[] = "/tmp/cfg/fifo";
  const char kSecret[] = "/tmp/cfg/secret.cfg";
  const char kRoFile[] = "/tmp/ro/cam.cfg";
  ASSERT_EQ(mkfifo(kFifo, 0644), 0);
  ASSERT_TRUE(sb::WriteFile(kSecret, kCam));
  // Mode 0 stops the unprivileged user but not root, which is why the case for this file runs as
  // nobody.
  ASSERT_EQ(chmod(kSecret, 0), 0);
  ASSERT_TRUE(sb::MountTmpfs("/tmp/ro"));
  ASSERT_TRUE(sb::WriteFile(kRoFile, kCam));
  ASSERT_TRUE(sb::MakeReadOnly("/tmp/ro"));
  // Read and change have separate expectations because they part ways where the file can be read
  // but its directory cannot be written: get ends with 0 and set with 3 on the same path.
  struct Run {
    int status;
    const char* err;  // after "cfgtool: PATH: "; empty: none
  };
  struct {
    const char* kind;
    const char* path;
    bool as_nobody;
    Run read;           // get PATH system model
    Run change;         // set PATH system model X
    const char* check;  // the line of check PATH, after "PATH: "
  } const cases[] = {
      {"regular file", kFile, false, {0, ""}, {0, ""}, "warning:"},
      {"missing", kMissing, false, {1, "no such file"}, {1, "no such file"}, "error: no such file"},
      {"directory",
       kDir,
       false,
       {3, "cannot be read: a directory"},
       {3, "cannot be read: a directory"},
       "error: cannot be read: a directory"},
      {"FIFO",
       kFifo,
       false,
       {3, "cannot be read: a FIFO"},
       {3, "cannot be read: a FIFO"},
       "error: cannot be read: a FIFO"},
      {"unreadable",
       kSecret,
       true,
       {3, "cannot be read: Permission denied"},
       {3, "cannot be read: Permission denied"},
       "error: cannot be read: Permission denied"},
      {"in a directory without write permission",
       kFile,
       true,
       {0, ""},
       {3, "cannot save: /tmp/cfg: Permission denied"},
       "warning:"},
      {"in a read-only directory",
       kRoFile,
       false,
       {0, ""},
       {3, "cannot save: /tmp/ro: Read-only file system"},
       "warning:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // The set of the first case stores X as the model, while a later case reads the same file
    // again and expects VUK-R210.
    ASSERT_TRUE(sb::WriteFile(kFile, kCam));
    ASSERT_EQ(chmod(kFile, 0644), 0);
    const std::string prefix = std::string("cfgtool: ") + c.path + ": ";
    sb::RunResult read = CfgtoolAs(c.as_nobody, {"get", c.path, "system", "model"});
    EXPECT_EQ(read.status, c.read.status);
    EXPECT_EQ(read.out, c.read.status == 0 ? "VUK-R210\n" : "");
    EXPECT_EQ(read.err, *c.read.err ? prefix + c.read.err + "\n" : "");
    // The check command reports what it finds on standard output, even for a path it cannot read,
    // and leaves standard error empty. Its status is the one get has for the same path.
    sb::RunResult check = CfgtoolAs(c.as_nobody, {"check", c.path});
    EXPECT_EQ(check.status, c.read.status);
    // rfind from position 0 can match at the start alone, so this tests a prefix. The rest of a
    // warning line is left open, and the full output is shown on failure.
    EXPECT_EQ(check.out.rfind(std::string(c.path) + ": " + c.check, 0), 0u) << check.out;
    EXPECT_EQ(check.err, "");
    sb::RunResult change = CfgtoolAs(c.as_nobody, {"set", c.path, "system", "model", "X"});
    EXPECT_EQ(change.status, c.change.status);
    EXPECT_EQ(change.err, *c.change.err ? prefix + c.change.err + "\n" : "");
  }
  // Neither the reads nor the refused set may create the missing file.
  EXPECT_FALSE(sb::Exists(kMissing));
}

// Covers a key, a repeated key and a whole section. Each result must still pass check, so a
// deletion cannot leave behind a file that no longer loads.
TEST_F(CfgtoolTest, DelRemovesKeysAndSections) {
  // Both the section and the key inside it are repeated. Deleting net/ip takes ip=1 and ip=3 from
  // the first [net] and ip=4 from the second, which stays as an empty section. Deleting net takes
  // both sections and leaves [video].
  const std::string kTwice = Framed("[net]\nip=1\ngw=2\nip=3\n[net]\nip=4\n[video]\nfps=25\n");
  struct {
    std::string before;
    std::vector<std::string> names;
    std::string after;
  } const cases[] = {
      {kCam, {"network", "title"}, CamSavedWith("title=\n", "")},
      {kCam, {"network", "http_port"}, CamSavedWith("http_port=80\nhttp_port=81\n", "")},
      {kCam, {"system", "model"}, CamSavedWith("model=VUK-R210\n", "")},
      {kCam, {"network"}, Written("model=VUK-R210\n")},
      // Every one of the name goes, so that the store's lookups no longer
      // find it either.
      {kTwice, {"net", "ip"}, Written("\n[net]\ngw=2\n\n[net]\n\n[video]\nfps=25\n")},
      {kTwice, {"net"}, Written("\n[video]\nfps=25\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names[0] + (c.names.size() > 1 ? "/" + c.names[1] : ""));
    ASSERT_TRUE(sb::WriteFile(kFile, c.before));
    remove(kBak);
    std::vector<std::string> args = {"del", kFile};
    args.insert(args.end(), c.names.begin(), c.names.end());
    ExpectRun(args, 0, "", "");
    EXPECT_EQ(sb::ReadFileOr(kFile), c.after);
    EXPECT_EQ(sb::ReadFileOr(kBak), c.before);
    EXPECT_EQ(Cfgtool({"check", kFile}).status, 0);
  }
}

// The signature sections and keys stay, so the file still loads.
TEST_F(CfgtoolTest, DelRefusesWhatTheFileNeedsAndWhatIsNotThere) {
  // The status tells the two kinds of refusal apart: 3 for something that exists but has to stay,
  // 1 for something that is not there. When the section is missing, that is what gets reported,
  // even if a key was named as well.
  struct {
    std::vector<std::string> names;
    int status;
    const char* err;
  } const cases[] = {
      {{"system"}, 3, "cannot delete [system]: the store needs it to load the file"},
      {{"end"}, 3, "cannot delete [end]: the store needs it to load the file"},
      {{"system", "dvr"}, 3, "cannot delete dvr in [system]: the store needs it to load the file"},
      {{"end", "dvr"}, 3, "cannot delete dvr in [end]: the store needs it to load the file"},
      {{"video"}, 1, "no section [video]"},
      {{"video", "fps"}, 1, "no section [video]"},
      {{"network", "gateway"}, 1, "no key gateway in section [network]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"del", kFile};
    args.insert(args.end(), c.names.begin(), c.names.end());
    sb::RunResult r = Cfgtool(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, std::string("cfgtool: /tmp/cfg/cam.cfg: ") + c.err + "\n");
  }
  ExpectUntouched();
}

// Quoting as in --help, comments, blank and CRLF lines; one save.
const char kScript[] =
    "# network settings\n"
    "set network ip 10.0.0.2\n"
    "set \"network\" 'http_port' \"8080\"\r\n"
    "\n"
    "  set video name 'it'\\''s \"x\" $y \\z'\n"
    "set video path \"C:\\\\dir \\\"a\\\"\" \n"
    "set video empty ''\n"
    "del network title\n"
    "\t# indented comment\n"
    "del system model";

const std::string kScripted = Written(
    "\n[network]\nip=10.0.0.2\nport= 554 \nhttp_port=8080\nhttp_port=81\n"
    "\n[video]\nname=it's \"x\" $y \\z\npath=C:\\dir \"a\"\nempty=\n");

// The same script arrives in three ways: on standard input by default, from a named file, and on
// standard input again when the name is "-". All three must give the same file.
TEST_F(CfgtoolTest, BatchAppliesEveryLineAndSavesOnce) {
  const char kScriptFile[] = "/tmp/cfg/script";
  ASSERT_TRUE(sb::WriteFile(kScriptFile, kScript));
  struct {
    std::vector<std::string> args;
    std::string input;
  } const cases[] = {
      {{"batch", kFile}, kScript},
      {{"batch", "-f", kScriptFile, kFile}, ""},
      {{"batch", "-f", "-", kFile}, kScript},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ASSERT_TRUE(sb::WriteFile(kFile, kCam));
    remove(kBak);
    ExpectRun(c.args, 0, "", "", c.input);
    EXPECT_EQ(sb::ReadFileOr(kFile), kScripted);
    // This is the proof of a single save. A save after each line would have replaced the "-bak"
    // with a half-changed text, while one save at the end leaves the original in it.
    EXPECT_EQ(sb::ReadFileOr(kBak), kCam);
  }
}

// A batch that fails on any line leaves the file as it was: no save, no
// backup.
TEST_F(CfgtoolTest, BatchFailingHalfWayChangesNothing) {
  struct {
    std::string script;
    int status;
    const char* err;
  } const cases[] = {
      {"set network ip 1\nfrob x\n", 2, "batch line 2: unknown command 'frob'"},
      {"set network ip 1\nset a b\n", 2,
       "batch line 2: usage: set SECTION KEY VALUE, or del SECTION [KEY]"},
      {"set network ip 1\nset a b c d\n", 2,
       "batch line 2: usage: set SECTION KEY VALUE, or del SECTION [KEY]"},
      {"set network ip 1\nset a b 'c\n", 2, "batch line 2: a quote is not closed"},
      {"set network ip 1\nset a b=c d\n", 3,
       "batch line 2: cannot set b=c in [a]: bad name, value or path (2)"},
      {"del network title\ndel system dvr\n", 3,
       "batch line 2: cannot delete dvr in [system]: the store needs it to load the file"},
      // Each line sees what the lines before it did.
      {"del network title\n\n# again\ndel network title\n", 1,
       "batch line 4: no key title in section [network]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ExpectRun({"batch", kFile}, c.status, "",
              std::string("cfgtool: /tmp/cfg/cam.cfg: ") + c.err + "; nothing changed\n", c.script);
  }
  ExpectUntouched();

  // These runs end without applying a line: one has nothing to do, the other two cannot use their
  // script. The length 12 is given because the text holds a NUL: "set a b c" is 9 bytes, then the
  // NUL, "d" and a line feed. Without it the string would stop after 9 bytes and look like a valid
  // line.
  struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    const char* err;
  } const scripts[] = {
      {{"batch", kFile}, "# only a comment\n\n", 0, ""},  // nothing to do, nothing saved
      {{"batch", "-f", kMissing, kFile}, "", 1, "cfgtool: /tmp/cfg/none.cfg: no such file\n"},
      {{"batch", kFile},
       std::string("set a b c\0d\n", 12),
       3,
       "cfgtool: standard input: script holds a NUL byte\n"},
  };
  for (const auto& c : scripts) {
    SCOPED_TRACE(c.err);
    sb::RunResult r = Cfgtool(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  // Even the run that ends with 0 leaves no trace: without a command there is no save and no
  // backup.
  ExpectUntouched();
}

// The merge writes the file itself; the input files stay where they are.
TEST_F(CfgtoolTest, UpdateMergesAllOrFlaggedKeys) {
  // Two keys are offered and one of them is flagged. Without the flag file both are taken. With it
  // ip keeps its old value and http_port becomes 8080, not 1: the flag file picks keys by name,
  // and its values play no part.
  const std::string kUpdateText = Framed("[network]\nip=10.0.0.2\nhttp_port=8080\n");
  const std::string kFlagText = Framed("[network]\nhttp_port=1\n");
  ASSERT_TRUE(sb::WriteFile(kUpdate, kUpdateText));
  ASSERT_TRUE(sb::WriteFile(kFlag, kFlagText));
  // The update holds no model, port or title, and all of these stay: an update adds to the file
  // and does not cut it down. Of the two http_port keys the first takes the new value, and 81
  // stays as it was.
  struct {
    std::vector<std::string> args;
    std::string file;
  } const cases[] = {
      {{"update", kFile, kUpdate},
       Written("model=VUK-R210\n"
               "\n[network]\nip=10.0.0.2\nport= 554 \ntitle=\nhttp_port=8080\nhttp_port=81\n")},
      {{"update", kFile, kUpdate, kFlag}, CamSavedWith("http_port=80\n", "http_port=8080\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    ASSERT_TRUE(sb::WriteFile(kFile, kCam));
    remove(kBak);
    sb::RunResult r = Cfgtool(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sb::ReadFileOr(kFile), c.file);
    EXPECT_EQ(sb::ReadFileOr(kBak), kCam);
    EXPECT_EQ(sb::ReadFileOr(kUpdate), kUpdateText);
    EXPECT_EQ(sb::ReadFileOr(kFlag), kFlagText);
  }
}

// A missing flag file would mean "every key" to the store: refused instead.
TEST_F(CfgtoolTest, UpdateRefusesMissingOrBadInputs) {
  // The third line has no "=", so this file does not load. It is used once as the update and once
  // as the flag file, since either one must stop the merge.
  ASSERT_TRUE(sb::WriteFile(kUpdate, "[system]\ndvr=plexa9000\nbroken\n"));
  const char kGoodUpdate[] = "/tmp/cfg/good.cfg";
  // Loads but brings no keys of its own, so in the cases that use it the refusal must come from
  // the flag file.
  ASSERT_TRUE(sb::WriteFile(kGoodUpdate, Framed("")));
  struct {
    std::vector<std::string> args;
    int status;
    const char* line;
  } const cases[] = {
      {{"update", kFile, kMissing}, 1, "cfgtool: /tmp/cfg/none.cfg: no such file"},
      {{"update", kFile, kGoodUpdate, kMissing}, 1, "cfgtool: /tmp/cfg/none.cfg: no such file"},
      {{"update", kFile, kUpdate},
       3,
       "cfgtool: /tmp/cfg/update.cfg: error at line 3: no \"=\" after the key name"},
      {{"update", kFile, kGoodUpdate, kUpdate},
       3,
       "cfgtool: /tmp/cfg/update.cfg: error at line 3: no \"=\" after the key name"},
      {{"update", "--dry-run", kFile, kGoodUpdate, kMissing},
       1,
       "cfgtool: /tmp/cfg/none.cfg: no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    sb::RunResult r = Cfgtool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, std::string(c.line) + "\n");
    // A refused run must not leave an empty file where the missing one was looked for.
    EXPECT_FALSE(sb::Exists(kMissing));
  }
  ExpectUntouched();
}

TEST_F(CfgtoolTest, RestoreKeepsFlaggedValues) {
  ASSERT_TRUE(sb::WriteFile(kDefaults,
                            Framed("model=VUK-R000\n[network]\nip=192.168.0.100\nhttp_port=80\n")));
  const std::string kKeepIp = Framed("[network]\nip=1\n");
  ASSERT_TRUE(sb::WriteFile(kFlag, kKeepIp));
  // Holds the same flags as kFlag, so the run that names no FLAG has to reach the same result as
  // the one that does.
  ASSERT_TRUE(sb::WriteFile(kDeviceRestoreFlags, kKeepIp));
  const std::string kRestored =
      Written("model=VUK-R000\n\n[network]\nip=192.168.1.88\nhttp_port=80\n");
  // Without FLAG the device's flag file is used.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"restore", kFile, kDefaults, kFlag}, {"restore", kFile, kDefaults}}) {
    SCOPED_TRACE(args.size());
    ASSERT_TRUE(sb::WriteFile(kFile, kCam));
    remove(kBak);
    sb::RunResult r = Cfgtool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sb::ReadFileOr(kFile), kRestored);
    EXPECT_EQ(sb::ReadFileOr(kBak), kCam);
  }

  // With neither a named flag file nor the device's, restore stops instead of going on without
  // flags, which would lose the values meant to be kept. The dry run is refused in the same way.
  remove(kDeviceRestoreFlags);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"restore", kFile, kDefaults}, {"restore", "--dry-run", kFile, kDefaults}}) {
    SCOPED_TRACE(args.size());
    sb::RunResult r = Cfgtool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "cfgtool: /usr/local/etc/Orvik.flag: no such file (the flag file of restore when no "
              "FLAG is named)\n");
    EXPECT_FALSE(sb::Exists(kDeviceRestoreFlags));
  }
}

// A dry run prints what the merge would change, as diff does, and writes
// nothing: not FILE, not its backup, no scratch file left behind.
TEST_F(CfgtoolTest, DryRunsPrintTheChangesAndWriteNothing) {
  // The same kinds of input as in the update and restore tests, so the printed changes can be
  // compared with what the real commands store there.
  const std::string kUpdateText = Framed("[network]\nip=10.0.0.2\nhttp_port=8080\n");
  const std::string kFlagText = Framed("[network]\nhttp_port=1\n");
  const std::string kDefaultsText =
      Framed("model=VUK-R000\n[network]\nip=192.168.0.100\nhttp_port=80\n");
  const std::string kKeepIp = Framed("[network]\nip=1\n");
  ASSERT_TRUE(sb::WriteFile(kUpdate, kUpdateText));
  ASSERT_TRUE(sb::WriteFile(kFlag, kFlagText));
  ASSERT_TRUE(sb::WriteFile(kDefaults, kDefaultsText));
  ASSERT_TRUE(sb::WriteFile(kDeviceRestoreFlags, kKeepIp));
  // "-" marks the old value and "+" the new one, and a key that stays the same is not listed.
  // Merging the file with itself therefore prints nothing. In the restore case ip is missing
  // because it is flagged, the first http_port because 80 is also the default, and "#2" names the
  // second key of that name.
  struct {
    std::vector<std::string> args;
    const char* out;
  } const cases[] = {
      {{"update", "--dry-run", kFile, kUpdate},
       "-network.ip=192.168.1.88\n+network.ip=10.0.0.2\n"
       "-network.http_port=80\n+network.http_port=8080\n"},
      {{"update", "--dry-run", kFile, kUpdate, kFlag},
       "-network.http_port=80\n+network.http_port=8080\n"},
      {{"update", "--dry-run", kFile, kFile}, ""},
      {{"restore", "--dry-run", kFile, kDefaults},
       "-system.model=VUK-R210\n+system.model=VUK-R000\n"
       "-network.port= 554 \n-network.title=\n-network.http_port#2=81\n"},
  };
  // The sandbox's /tmp: kDir, and the source and build trees when they lie
  // under /tmp.
  const std::string before = sb::RunProgram("/bin/ls", {"-A", "/tmp"}).out;
  // The -A option lists names that start with a dot too, so a hidden scratch directory would also
  // make the two listings differ.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    ExpectRun(c.args, 0, c.out, "");
    // Checked after each run because the file is not written afresh between cases: the next dry
    // run has to compare against the same starting text.
    ExpectUntouched();
    EXPECT_EQ(sb::ReadFileOr(kUpdate), kUpdateText);
    EXPECT_EQ(sb::ReadFileOr(kFlag), kFlagText);
    EXPECT_EQ(sb::ReadFileOr(kDefaults), kDefaultsText);
    EXPECT_EQ(sb::ReadFileOr(kDeviceRestoreFlags), kKeepIp);
  }
  // The scratch directories are gone.
  EXPECT_EQ(sb::RunProgram("/bin/ls", {"-A", "/tmp"}).out, before);
}

// ---- recover ---------------------------------------------------------------

const std::string kGood = Framed("model=FROM-BACKUP\n");
// Has neither a section nor a key and does not load. It serves both as a damaged file and as a
// backup that must not be put back.
const char kBroken[] = "garbage\n";

// Used for the state before a run and for the one expected after it. In both a null means that the
// file does not exist, which is different from an empty file.
struct RecoverState {
  const char* file;  // null: missing
  const char* bak;
  const char* aside;  // FILE-recover, left by a run cut short
};

void Arrange(const RecoverState& state) {
  // Everything goes first, leftovers of the case before included, because a null in the state
  // below means "missing" and writes nothing.
  for (const char* path : {kFile, kBak, kAside, kAsideCopy}) remove(path);
  const char* paths[] = {kFile, kBak, kAside};
  const char* texts[] = {state.file, state.bak, state.aside};
  for (int i = 0; i < 3; ++i) {
    if (texts[i] != nullptr) {
      ASSERT_TRUE(sb::WriteFile(paths[i], texts[i]));
    }
  }
}

// The word has to be the one ReadFileOr gives for a file that is not there, since the expected
// states are compared with its answer.
std::string Text(const char* text) { return text != nullptr ? text : "<missing>"; }

// Each state is one a run can start from, among them those a run cut
// short leaves after each step (see Recover.cpp).
TEST_F(CfgtoolTest, RecoverPutsTheBackupBackAndFinishesARunCutShort) {
  const char* good = kGood.c_str();
  // A full run swaps the two files by way of FILE-recover. After step 1 that holds a copy of the
  // old file, and the run can simply start again. After step 2 the file already equals its "-bak",
  // and the old text exists in FILE-recover alone: a plain swap would lose it, so the run finishes
  // the exchange and says so. If FILE-recover matches neither file, it is left untouched and the
  // run is refused.
  struct {
    const char* name;
    RecoverState before;
    int status;
    RecoverState after;
    const char* out;
    const char* err;
  } const cases[] = {
      {"broken file", {kBroken, good, nullptr}, 0, {good, kBroken, nullptr}, "", ""},
      {"good file: swapped", {kCam, good, nullptr}, 0, {good, kCam, nullptr}, "", ""},
      {"missing file", {nullptr, good, nullptr}, 0, {good, good, nullptr}, "", ""},
      {"cut after step 1", {kBroken, good, kBroken}, 0, {good, kBroken, nullptr}, "", ""},
      {"cut after step 2",
       {good, good, kBroken},
       0,
       {good, kBroken, nullptr},
       "/tmp/cfg/cam.cfg: finished a recover that was cut short\n",
       ""},
      {"no backup",
       {kCam, nullptr, nullptr},
       1,
       {kCam, nullptr, nullptr},
       "",
       "cfgtool: /tmp/cfg/cam.cfg: no -bak copy to put back: /tmp/cfg/cam.cfg-bak: no such file\n"},
      {"backup does not load",
       {kCam, kBroken, nullptr},
       3,
       {kCam, kBroken, nullptr},
       "",
       "cfgtool: /tmp/cfg/cam.cfg: its -bak copy does not load: file type not recognised (-1); "
       "nothing changed\n"},
      {"a stranger left as FILE-recover",
       {kCam, good, "something else\n"},
       3,
       {kCam, good, "something else\n"},
       "",
       "cfgtool: /tmp/cfg/cam.cfg: /tmp/cfg/cam.cfg-recover, left by a recover that was cut "
       "short, holds neither this file nor its -bak copy; move it away first\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Arrange(c.before);
    // Planted in each case as an unfinished copy. It must be gone afterwards even when the run is
    // refused, because half a copy is of no use to a later run.
    ASSERT_TRUE(sb::WriteFile(kAsideCopy, "half a copy"));
    ExpectRun({"recover", kFile}, c.status, c.out, c.err);
    EXPECT_EQ(sb::ReadFileOr(kFile), Text(c.after.file));
    EXPECT_EQ(sb::ReadFileOr(kBak), Text(c.after.bak));
    EXPECT_EQ(sb::ReadFileOr(kAside), Text(c.after.aside));
    EXPECT_FALSE(sb::Exists(kAsideCopy));
  }
}

// Recover is its own inverse when both files load: the first run leaves kGood in the file and kCam
// in the "-bak", and the second swaps them back.
TEST_F(CfgtoolTest, RecoverTwiceGivesBackWhatWasThere) {
  ASSERT_TRUE(sb::WriteFile(kBak, kGood));
  ASSERT_EQ(Cfgtool({"recover", kFile}).status, 0);
  ASSERT_EQ(Cfgtool({"recover", kFile}).status, 0);
  EXPECT_EQ(sb::ReadFileOr(kFile), kCam);
  EXPECT_EQ(sb::ReadFileOr(kBak), kGood);
  // Exactly two names, so neither FILE-recover nor a partial copy stays behind.
  EXPECT_EQ(sb::RunProgram("/bin/ls", {"-A", kDir}).out, "cam.cfg\ncam.cfg-bak\n");
}

// A link to the real storage (on another file system: no hard link can
// cross, the bytes are copied) stays a link.
TEST_F(CfgtoolTest, RecoverKeepsALinkALink) {
  const char kReal[] = "/tmp/store/cam.cfg";
  ASSERT_TRUE(sb::MountTmpfs("/tmp/store"));
  ASSERT_TRUE(sb::WriteFile(kReal, kBroken));
  // symlink fails when the name is taken, so the ordinary file has to go first.
  remove(kFile);
  ASSERT_EQ(symlink(kReal, kFile), 0);
  ASSERT_TRUE(sb::WriteFile(kBak, kGood));

  sb::RunResult r = Cfgtool({"recover", kFile});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  struct stat st;
  // lstat looks at the link itself. stat would follow it and report a regular file whether or not
  // the link had survived.
  ASSERT_EQ(lstat(kFile, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(sb::ReadFileOr(kReal), kGood);
  // The "-bak" belongs beside the link, not beside the real file: the two listings below show it
  // in kDir and no extra file in the store.
  EXPECT_EQ(sb::ReadFileOr(kBak), kBroken);
  EXPECT_EQ(sb::RunProgram("/bin/ls", {"-A", "/tmp/store"}).out, "cam.cfg\n");
  EXPECT_EQ(sb::RunProgram("/bin/ls", {"-A", kDir}).out, "cam.cfg\ncam.cfg-bak\n");
}

// ---- The lock --------------------------------------------------------------

// Without the lock, parallel runs load the same old file and each save
// drops the keys of the others.
TEST_F(CfgtoolTest, ParallelSetsKeepEveryKey) {
  const int kRuns = 16;
  // Large enough that a load and a save take longer than starting a run,
  // so that runs overlap.
  std::string middle = "[bulk]\n";
  for (int i = 0; i < 4000; ++i)
    middle += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
  ASSERT_TRUE(sb::WriteFile(kFile, Framed(middle)));
  // All runs are started before any is waited for; waiting inside the first loop would run them
  // one after another and prove nothing about the lock.
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    int out = -1;
    pid_t pid = sb::StartProgram(
        CFGTOOL_PATH, {"set", kFile, "parallel", "key" + std::to_string(i), std::to_string(i)},
        &out);
    ASSERT_GT(pid, 0);
    // The output is not needed: a set that succeeds prints nothing, and its result is read from
    // the exit status and the file.
    close(out);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, so a run killed by a signal has to be
    // ruled out first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A lost key shows up only here, because a run whose key was overwritten by a later save has
  // still ended with 0. Each key has a value of its own, so a mix-up would be noticed too.
  for (int i = 0; i < kRuns; ++i) {
    sb::RunResult r = Cfgtool({"get", kFile, "parallel", "key" + std::to_string(i)});
    EXPECT_EQ(r.out, std::to_string(i) + "\n") << "key" << i;
  }
}

// Every change waits for the lock and gives up, reported, after the wait;
// reads and dry runs do not wait.
TEST_F(CfgtoolTest, ChangesWaitForTheLockAndGiveUpAfterTheWait) {
  ASSERT_TRUE(sb::WriteFile(kUpdate, Framed("model=X\n")));
  ASSERT_TRUE(sb::WriteFile(kFlag, Framed("")));
  plexa::DirLock holder;
  // The test itself holds the lock, so each run below meets it for certain and the outcome does
  // not depend on timing.
  ASSERT_EQ(holder.Acquire(kFile, 0), plexa::DirLock::kHeld);
  const std::vector<std::vector<std::string>> changes = {
      {"set", kFile, "system", "model", "X"},
      {"del", kFile, "network", "title"},
      {"batch", kFile},
      {"update", kFile, kUpdate},
      {"restore", kFile, kUpdate, kFlag},
      {"recover", kFile},
  };
  for (const auto& args : changes) {
    SCOPED_TRACE(args[0]);
    // The option comes before the command. A wait of 0 makes a run give up at once, which keeps
    // the test short.
    std::vector<std::string> waiting = {"-w", "0"};
    waiting.insert(waiting.end(), args.begin(), args.end());
    // The input is there for batch, which reads its script from standard input. It is a valid
    // change, so the lock is what stops it.
    sb::RunResult r = Cfgtool(waiting, "set system model X\n");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err,
              "cfgtool: /tmp/cfg/cam.cfg: another cfgtool or cfgupdate kept its directory locked "
              "for 0 s; nothing changed\n");
  }
  ExpectUntouched();
  // Still under the lock: these two must succeed although the wait is 0, which shows that they do
  // not ask for it.
  EXPECT_EQ(Cfgtool({"-w", "0", "get", kFile, "system", "model"}).status, 0);
  EXPECT_EQ(Cfgtool({"-w", "0", "update", "--dry-run", kFile, kUpdate}).status, 0);

  holder.Release();
  // The set refused above now goes through, so it was the lock that stopped it and not its
  // arguments.
  EXPECT_EQ(Cfgtool({"-w", "0", "set", kFile, "system", "model", "X"}).status, 0);
}

}  // namespace
}  // namespace cfgtool_test
