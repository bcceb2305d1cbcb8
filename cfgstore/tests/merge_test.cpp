// Defaults restore and update merge.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cfs_test_util.h"
#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;
using cfstest::kDeviceBackup;
using cfstest::kDeviceDir;
using cfstest::kDeviceFile;
using cfstest::Outline;
using cfstest::Report;
using cfstest::Reports;

namespace {

const std::string kDefaults = kDeviceDir + "/Orvik.def";
const std::string kFlags = kDeviceDir + "/flags.cfg";
const std::string kUpdate = kDeviceDir + "/update.cfg";

// The writer puts an empty line before each section header and this text has none, so comparing
// bytes with kCurrent tells a file left alone from one rewritten with the same values. [system]
// and [end] carry the signature keys.
const std::string kCurrent =
    "[system]\ndvr=plexa9000\n[net]\nip=10.0.0.7\nport=8080\n[video]\nfps=15\n[end]\ndvr=plexa9000\n";

// Flag files are configuration files too: header and tail sections around
// the flags.
std::string Flags(const std::string& middle) { return cfstest::Framed(middle); }

// The base class leaves cfg loaded from kDeviceFile, which holds kCurrent. Tests that loop over
// successful merges write and load that file again in each round, because a merge changes both.
class Merge : public cfstest::DeviceDocumentTest {
 protected:
  Merge() : DeviceDocumentTest(kCurrent) {}

  // The document as saved, read back from the target path.
  std::string OnDisk() {
    // A second document reads the file, so the outline shows the disk and not what cfg holds in
    // memory, and the load proves that the result is still loadable. It is an EXPECT because
    // ASSERT macros cannot be used in a function that returns a value.
    CConfig disk;
    EXPECT_EQ(disk.LoadFile(kDeviceFile.c_str()), 0);
    return Outline(disk);
  }
};

}  // namespace

// ---- Defaults restore --------------------------------------------------------

TEST_F(Merge, RestoreCarriesOverMarkedKeys) {
  // The defaults change ip and port, add [osd] and lack [video]. The flags name ip alone, so in
  // each round port comes back as 80, [osd] arrives and [video] is dropped; ip is what varies.
  ASSERT_TRUE(sb::WriteFile(kDefaults, "[system]\ndvr=plexa9000\n[net]\nip=192.168.1.10\nport=80\n"
                                       "[osd]\non=1\n[end]\ndvr=plexa9000\n"));
  // A restore flag counts by the number it starts with, which must be 1. Leading blanks, a sign, a
  // zero, a hex prefix and trailing text do not matter, so " +1", "0x1" and "1abc" mark the key,
  // while "10" reads as ten.
  const struct {
    const char* flag;
    bool marked;
  } kFlagValues[] = {{"1", true},   {"01", true},  {"0x1", true}, {"1abc", true}, {" +1", true},
                     {"0", false},  {"2", false},  {"yes", false}, {"", false},   {"10", false}};
  for (const auto& f : kFlagValues) {
    SCOPED_TRACE(f.flag);
    ASSERT_TRUE(sb::WriteFile(kDeviceFile, kCurrent));
    ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
    ASSERT_TRUE(sb::WriteFile(kFlags, Flags(std::string("[net]\nip=") + f.flag + "\n")));
    EXPECT_EQ(cfg.ResumeDefCfg(kDefaults.c_str(), kFlags.c_str()), 0);
    const std::string ip = f.marked ? "10.0.0.7" : "192.168.1.10";
    const std::string expected =
        "[system]dvr=plexa9000;[net]ip=" + ip + ",port=80;[osd]on=1;[end]dvr=plexa9000";
    EXPECT_EQ(Outline(cfg), expected);  // reloaded from the rewritten file
    // The content came from the defaults, but the document must keep its own file name, or the
    // next SaveFile would write to the wrong file.
    EXPECT_STREQ(cfg.m_strFileName, kDeviceFile.c_str());
    EXPECT_EQ(OnDisk(), expected);
    EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), kCurrent);
  }
}

TEST_F(Merge, RestoreOfKeysTheCurrentFileOrTheDefaultsLack) {
  ASSERT_TRUE(sb::WriteFile(kDefaults, cfstest::Framed("[net]\nport=80\n")));
  // mask is in neither file, and fps is in the current one alone. The current ip is unmarked and
  // the defaults lack it, so it is gone from the result; port is unmarked too and takes 80 over
  // 8080.
  ASSERT_TRUE(sb::WriteFile(kFlags, Flags("[net]\nmask=1\n[video]\nfps=1\n")));
  EXPECT_EQ(cfg.ResumeDefCfg(kDefaults.c_str(), kFlags.c_str()), 0);
  // A marked key the current file lacks arrives empty; a section the
  // defaults lack goes before their last section.
  EXPECT_EQ(OnDisk(), "[system]dvr=plexa9000;[net]port=80,mask=;[video]fps=15;[end]dvr=plexa9000");
}

TEST_F(Merge, RestoreWithoutUsableFlagsWritesTheDefaultsUnchanged) {
  const std::string defaults = cfstest::Framed("[net]\nport=80\n");
  ASSERT_TRUE(sb::WriteFile(kDefaults, defaults));
  for (const std::string& flags : {kDeviceDir + "/missing.flag", kDeviceDir + "/empty.flag"}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(sb::WriteFile(kDeviceFile, kCurrent));
    ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
    if (flags == kDeviceDir + "/empty.flag") {
      ASSERT_TRUE(sb::WriteFile(flags, "; no flags\n"));
    }
    EXPECT_EQ(cfg.ResumeDefCfg(kDefaults.c_str(), flags.c_str()), 0);
    EXPECT_EQ(OnDisk(), "[system]dvr=plexa9000;[net]port=80;[end]dvr=plexa9000");
    EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), kCurrent);
    // Loading a path with no file creates an empty one, hence "" and not "<missing>" for
    // missing.flag. A flag file that exists is left as it was.
    EXPECT_EQ(sb::ReadFileOr(flags, "<missing>"), flags == kDeviceDir + "/empty.flag" ? "; no flags\n" : "");
  }
}

TEST_F(Merge, RestoreKeepsTheSignatureKeys) {
  // The current file has neither "oxlen" nor "tail": a marked signature key
  // would arrive empty and leave a file that no longer loads.
  const std::string defaults = "[oxlen]\ndevice=oxlentech\n[net]\nport=80\n[tail]\ndevice=oxlentech\n";
  ASSERT_TRUE(sb::WriteFile(kDefaults, defaults));
  // Framed by [system] and [end], the flag files can hold [tail] or [oxlen] as an ordinary section
  // with device=1. Their own dvr=plexa9000 does not read as 1 and marks nothing. port=1 shows that
  // other flags still work beside a refused one.
  const struct {
    const char* what;
    std::string flags;
  } kCases[] = {
      {"tail", "[system]\ndvr=plexa9000\n[tail]\ndevice=1\n[net]\nport=1\n[end]\ndvr=plexa9000\n"},
      {"header", "[system]\ndvr=plexa9000\n[oxlen]\ndevice=1\n[net]\nport=1\n[end]\ndvr=plexa9000\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::WriteFile(kDeviceFile, kCurrent));
    ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
    ASSERT_TRUE(sb::WriteFile(kFlags, c.flags));
    EXPECT_EQ(cfg.ResumeDefCfg(kDefaults.c_str(), kFlags.c_str()), 0);
    const std::string restored = "[oxlen]device=oxlentech;[net]port=8080;[tail]device=oxlentech";
    EXPECT_EQ(Outline(cfg), restored);
    EXPECT_EQ(OnDisk(), restored);
  }
}

TEST_F(Merge, RestoreUsesTheDefaultFlagFile) {
  ASSERT_TRUE(sb::WriteFile(kDefaults, cfstest::Framed("[net]\nport=80\n")));
  // With a null flag path the restore reads this file. Port 8080 in the result proves it was
  // found: without flags it would be 80.
  ASSERT_TRUE(sb::WriteFile(kDeviceDir + "/Orvik.flag", Flags("[net]\nport=1\n")));
  EXPECT_EQ(cfg.ResumeDefCfg(kDefaults.c_str(), nullptr), 0);
  EXPECT_EQ(OnDisk(), "[system]dvr=plexa9000;[net]port=8080;[end]dvr=plexa9000");
}

// ---- Update merge ------------------------------------------------------------

TEST_F(Merge, UpdateWithoutFlagsAppliesEveryKey) {
  // The update is framed by [oxlen] and [tail], which the current file lacks, so both are
  // inserted. port changes in place; ip and [video], which the update does not name, stay.
  ASSERT_TRUE(sb::WriteFile(kUpdate, "[oxlen]\ndevice=oxlentech\n[net]\nport=81\ngw=10.0.0.1\n"
                                     "[osd]\non=1\n[tail]\ndevice=oxlentech\n"));
  EXPECT_EQ(cfg.UpdateCfg(kUpdate.c_str(), nullptr), 0);
  // Header and tail sections are keys like any other; missing sections go
  // before the last section, missing keys to the end of their section.
  const std::string merged =
      "[system]dvr=plexa9000;[net]ip=10.0.0.7,port=81,gw=10.0.0.1;[video]fps=15;"
      "[oxlen]device=oxlentech;[osd]on=1;[tail]device=oxlentech;[end]dvr=plexa9000";
  EXPECT_EQ(Outline(cfg), merged);
  EXPECT_STREQ(cfg.m_strFileName, kDeviceFile.c_str());
  EXPECT_EQ(OnDisk(), merged);
  EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), kCurrent);
}

TEST_F(Merge, UpdateKeepsTheSignatureKeys) {
  // An update may hold sections of the current file's header and tail names
  // anywhere; their first keys would otherwise overwrite the signatures and
  // leave a file that no longer loads.
  const std::string kept = "[system]dvr=plexa9000,y=2;[net]ip=10.0.0.7,port=8080;[video]fps=15;";
  const std::string framedUpdate = "[oxlen]device=oxlentech;[tail]device=oxlentech;";
  const struct {
    const char* what;
    std::string update;
    bool flags;
    std::string merged;
  } kCases[] = {
      {"tail name inside",
       "[oxlen]\ndevice=oxlentech\n[system]\ny=2\n[end]\ndvr=plexa900true\ny=2\n"
       "[tail]\ndevice=oxlentech\n",
       false, kept + framedUpdate + "[end]dvr=plexa9000,y=2"},
      {"header name inside",
       "[oxlen]\ndevice=oxlentech\n[system]\ndvr=x\ny=2\n[end]\ny=2\n[tail]\ndevice=oxlentech\n",
       false, kept + framedUpdate + "[end]dvr=plexa9000,y=2"},
      {"marked in the flag file",
       "[oxlen]\ndevice=oxlentech\n[system]\ndvr=x\ny=2\n[end]\ndvr=\ny=2\n"
       "[tail]\ndevice=oxlentech\n",
       true, kept + "[end]dvr=plexa9000,y=2"},
  };
  // Framing the flags with [oxlen] and [tail] leaves [system] and [end] free to mark dvr, which
  // must be refused, next to y, which must be merged.
  ASSERT_TRUE(sb::WriteFile(kFlags, "[oxlen]\ndevice=oxlentech\n[system]\ndvr=1\ny=1\n"
                                    "[end]\ndvr=1\ny=1\n[tail]\ndevice=oxlentech\n"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::WriteFile(kDeviceFile, kCurrent));
    ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
    ASSERT_TRUE(sb::WriteFile(kUpdate, c.update));
    EXPECT_EQ(cfg.UpdateCfg(kUpdate.c_str(), c.flags ? kFlags.c_str() : nullptr), 0);
    EXPECT_EQ(Outline(cfg), c.merged);
    EXPECT_EQ(OnDisk(), c.merged);
  }
}

// Where the update repeats a section, each key takes what the update's file
// says for it, as the store reads it: the value in the first repeat that
// holds the key. So do the flags of a flag file that repeats a section.
TEST_F(Merge, UpdateWithARepeatedSection) {
  // The update holds a=1, c=2 and then, in its second [video], b=7, c=3. c becomes 2, from the
  // first repeat that has it; b is absent there and comes from the second. b replaces the current
  // 5 in place, while a and c are appended. With flags, c is unmarked and stays out.
  const struct {
    const char* what;
    const char* flags;  // null: none
    std::string merged;
  } kCases[] = {
      {"every key", nullptr, "[video]fps=15,b=7,a=1,c=2"},
      {"flagged in either repeat", "[video]\na=1\n[video]\nb=1\n", "[video]fps=15,b=7,a=1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::WriteFile(kDeviceFile, cfstest::Framed("[video]\nfps=15\nb=5\n")));
    ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
    ASSERT_TRUE(sb::WriteFile(kUpdate, cfstest::Framed("[video]\na=1\nc=2\n[video]\nb=7\nc=3\n")));
    if (c.flags != nullptr) {
      ASSERT_TRUE(sb::WriteFile(kFlags, Flags(c.flags)));
    }
    EXPECT_EQ(cfg.UpdateCfg(kUpdate.c_str(), c.flags != nullptr ? kFlags.c_str() : nullptr), 0);
    EXPECT_EQ(OnDisk(), "[system]dvr=plexa9000;" + c.merged + ";[end]dvr=plexa9000");
  }
}

TEST_F(Merge, UpdateFlagsMustBeExactlyOne) {
  ASSERT_TRUE(sb::WriteFile(kUpdate, cfstest::Framed("[net]\na=1\nb=2\nc=3\nd=4\ne=5\n")));
  // The text must be "1" itself. "01" would do in a restore but fails here, and so does "1 ",
  // because the reader keeps the blank at the end of a value. Of the five keys, a alone is merged.
  ASSERT_TRUE(sb::WriteFile(kFlags, Flags("[net]\na=1\nb=01\nc=true\nd=1 \n")));  // e: missing
  EXPECT_EQ(cfg.UpdateCfg(kUpdate.c_str(), kFlags.c_str()), 0);
  EXPECT_EQ(OnDisk(),
            "[system]dvr=plexa9000;[net]ip=10.0.0.7,port=8080,a=1;[video]fps=15;[end]dvr=plexa9000");
}

TEST_F(Merge, UpdateWithMissingOrEmptyFlagFileAppliesEveryKey) {
  ASSERT_TRUE(sb::WriteFile(kUpdate, cfstest::Framed("[net]\nport=81\n")));
  EXPECT_EQ(cfg.UpdateCfg(kUpdate.c_str(), (kDeviceDir + "/none.flag").c_str()), 0);
  EXPECT_EQ(OnDisk(),
            "[system]dvr=plexa9000;[net]ip=10.0.0.7,port=81;[video]fps=15;[end]dvr=plexa9000");
  EXPECT_EQ(sb::ReadFileOr(kDeviceDir + "/none.flag"), "");  // created by loading it
}

// ---- What both refuse ----------------------------------------------------------

TEST_F(Merge, FailuresChangeNothing) {
  // empty.cfg has no sections, and bad.cfg has a section without keys. kDefaults and kUpdate are
  // well formed, so the two flag cases get past the first load and fail on the flags.
  ASSERT_TRUE(sb::WriteFile(kDeviceDir + "/empty.cfg", "; nothing\n"));
  ASSERT_TRUE(sb::WriteFile(kDeviceDir + "/bad.cfg", "[system]\n"));
  ASSERT_TRUE(sb::WriteFile(kDefaults, cfstest::Framed("")));
  ASSERT_TRUE(sb::WriteFile(kUpdate, cfstest::Framed("[net]\nport=1\n")));
  const std::string bad = kDeviceDir + "/bad.cfg";
  const std::string badHeader = "Section = system, tSect.m_pKeyHead=NULL\n";
  const std::string badAt = "Invalid File Format, [system] Section Error, At or Before Line = 1\n";
  // A missing main input gives 17, one without sections 9006 and a malformed one 9005. The
  // reader's two reports come first, then the merge's own, which names the file. A malformed flag
  // file stops the merge, unlike a missing or empty one.
  const struct {
    const char* what;
    bool restore;
    std::string file, flags;
    int result;
    std::vector<Report> reports;
  } kCases[] = {
      {"no defaults", true, kDeviceDir + "/none.cfg", kFlags, 17, {}},
      {"empty defaults", true, kDeviceDir + "/empty.cfg", kFlags, 9006, {}},
      {"bad defaults", true, bad, kFlags, 9005,
       {{1458, badHeader}, {1460, badAt},
        {388, "[ResumeDefCfg]ERR:Load Default Config File " + bad + " failed"}}},
      {"bad restore flags", true, kDefaults, bad, 9005,
       {{1458, badHeader}, {1460, badAt},
        {413, "[ResumeDefCfg]ERR:Load Flag Config File " + bad + " failed"}}},
      {"no update", false, kDeviceDir + "/none.cfg", kFlags, 17, {}},
      {"empty update", false, kDeviceDir + "/empty.cfg", kFlags, 9006, {}},
      {"bad update", false, bad, kFlags, 9005,
       {{1458, badHeader}, {1460, badAt},
        {511, "[UpdateCfg]ERR:Load Update Config File " + bad + " failed"}}},
      {"bad update flags", false, kUpdate, bad, 9005,
       {{1458, badHeader}, {1460, badAt},
        {535, "[UpdateCfg]ERR:Load Flag Config File " + bad + " failed"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    cfstest::ClearReports();
    int result = c.restore ? cfg.ResumeDefCfg(c.file.c_str(), c.flags.c_str())
                           : cfg.UpdateCfg(c.file.c_str(), c.flags.c_str());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(sb::ReadFileOr(kDeviceFile), kCurrent);
    EXPECT_FALSE(sb::Exists(kDeviceBackup));
    // A missing defaults or update file is not created by the attempt, whereas a missing flag file
    // is.
    EXPECT_FALSE(sb::Exists(kDeviceDir + "/none.cfg"));
    EXPECT_STREQ(cfg.m_strFileName, kDeviceFile.c_str());
    EXPECT_EQ(Outline(cfg),
              "[system]dvr=plexa9000;[net]ip=10.0.0.7,port=8080;[video]fps=15;[end]dvr=plexa9000");
  }
}

TEST_F(Merge, FlagFileThatCannotBeOpenedInAnyMode) {
  ASSERT_TRUE(sb::WriteFile(kDefaults, cfstest::Framed("")));
  ASSERT_TRUE(sb::WriteFile(kUpdate, cfstest::Framed("")));
  ASSERT_TRUE(sb::MountTmpfs("/custom/ro"));
  ASSERT_TRUE(sb::MakeReadOnly("/custom/ro"));
  // A missing flag file is otherwise created empty and taken as no flags. On a read-only mount it
  // can be neither opened nor created, and both calls give up with 17 before touching the device's
  // file.
  EXPECT_EQ(cfg.ResumeDefCfg(kDefaults.c_str(), "/custom/ro/x.flag"), 17);
  EXPECT_EQ(cfg.UpdateCfg(kUpdate.c_str(), "/custom/ro/x.flag"), 17);
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), kCurrent);
  EXPECT_FALSE(sb::Exists(kDeviceBackup));
}

TEST_F(Merge, NullPathAndUnloadedDocument) {
  // A null path answers at once, without waiting for the lock.
  std::thread holder([] {
    pthread_mutex_lock(&CConfig::m_mtxConfig);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pthread_mutex_unlock(&CConfig::m_mtxConfig);
  });
  // Gives the holder time to take the lock, which it then keeps for 200 ms, so that the two null
  // calls run meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(cfg.ResumeDefCfg(nullptr, nullptr), 1);
  EXPECT_EQ(cfg.UpdateCfg(nullptr, nullptr), 1);
  // Destroying a joinable std::thread ends the program, so no ASSERT, which could return early,
  // may stand between start and join. The mutex is also free again for the calls that pass a path.
  holder.join();
  CConfig unloaded;
  ASSERT_TRUE(sb::WriteFile(kUpdate, cfstest::Framed("")));
  // The -1 comes before a flag file is loaded: loading the default one would have created
  // Orvik.flag, which the last check looks for.
  EXPECT_EQ(unloaded.ResumeDefCfg(kUpdate.c_str(), nullptr), -1);
  EXPECT_EQ(unloaded.UpdateCfg(kUpdate.c_str(), nullptr), -1);
  EXPECT_FALSE(sb::Exists(kDeviceDir + "/Orvik.flag"));
}

TEST_F(Merge, UnwrittenResultIsReportedAndThePreviousFileStays) {
  ASSERT_TRUE(sb::WriteFile(kDefaults, cfstest::Framed("[net]\nport=80\n")));
  ASSERT_TRUE(sb::WriteFile(kUpdate, cfstest::Framed("[net]\nport=81\n")));
  {
    // The fault lasts as long as this object, so the braces end it before the checks that follow.
    cfstest::FailFileCall fail("write", ENOSPC);
    EXPECT_EQ(cfg.UpdateCfg(kUpdate.c_str(), nullptr), 22);
  }
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), kCurrent);
  {
    cfstest::FailFileCall fail("write", ENOSPC);
    EXPECT_EQ(cfg.ResumeDefCfg(kDefaults.c_str(), kFlags.c_str()), 22);
  }
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), kCurrent);
  // The document was reloaded from the file that stayed.
  EXPECT_STREQ(cfg.m_strFileName, kDeviceFile.c_str());
  // Port is 8080 again, neither the update's 81 nor the default 80: after a failed write, memory
  // has to match the file that remains.
  EXPECT_EQ(Outline(cfg),
            "[system]dvr=plexa9000;[net]ip=10.0.0.7,port=8080;[video]fps=15;[end]dvr=plexa9000");
}
