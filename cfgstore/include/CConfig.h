/*
 * libCFS: the device's configuration store.
 *
 * A CConfig object holds one configuration document in memory: an ordered
 * list of named sections, each an ordered list of key=value pairs, all text.
 * Documents are loaded from INI files (strictly: the first section must carry
 * the header signature, the last the tail signature), read and changed value
 * by value, and saved back.
 *
 * Text form of a file (what the reader accepts):
 *   - lines end with LF (a CR before it is accepted); a line is read in
 *     pieces of at most 319 characters, each piece counting as a line;
 *   - leading blanks (space, tab) are skipped; ";" or "#" starts a comment;
 *   - "[name]" starts a section: 1..48 characters, blanks after "[" skipped,
 *     only blanks or a comment may follow the "]";
 *   - "key=value" inside a section: key 1..48 characters (blanks before "="
 *     removed), value 0..255 characters up to CR/LF, nothing trimmed;
 *   - the first section is [system] with first key dvr=plexa9000, or [oxlen]
 *     with device=oxlentech; the last is [end] with dvr=plexa9000, or [tail]
 *     with device=oxlentech.
 * The writer emits "\n[%s]\n" per section and "%s=%s\n" per key.
 *
 * Result codes (0 is success):
 *   1     missing argument (null path, stream or section record)
 *   2     bad parameter for a setter, a writer or a backup
 *   10    read error while reading a configuration file
 *   12    out of memory; a setter on a document that holds no section
 *   17    configuration file missing or openable in no mode
 *   20/23 file cannot be opened for writing (23: path starts with "/usb/sd")
 *   22/25 a write failed; the previous file is left intact (25: "/usb/sd")
 *   9001  document holds no sections (nothing loaded)
 *   9005  invalid file format: a malformed line or a failed signature test
 *   9006  the file held no section; the document holds the default skeleton
 *         ([oxlen] device=oxlentech, [tail] device=oxlentech) and is loaded
 *   -1    no file loaded in the document; file type not recognised
 *
 * Ownership: documents own every name and value (heap copies); callers hand
 * in texts that the store duplicates and get values copied into their own
 * buffers. Buffer sizes count the terminating NUL.
 *
 * Locks: one process-wide recursive mutex, m_mtxConfig, guards every
 * document of the process; m_mtxSaveFile serialises file writing. Always
 * m_mtxConfig before m_mtxSaveFile. Operations marked "locks" below take
 * m_mtxConfig themselves; the others expect the caller to hold it when other
 * threads can reach the document. fork() waits until no other thread holds
 * a lock of the library (its fork handlers, registered when it is loaded,
 * take them), and the child starts with them free: a child forked while
 * another thread saves never waits for ever.
 *
 * Failures are reported through plexa_kel_log (level 2, module "CFS"),
 * which the library takes from the process that loads it (link libKEL).
 */
#ifndef CCONFIG_H
#define CCONFIG_H

#include <pthread.h>
#include <stdio.h>

#define CFS_API __attribute__((visibility("default")))

/* File type of a configuration file, kept in CConfig::m_nFileType. */
enum {
  CFG_FILE_UNRECOGNISED = -1,
  CFG_FILE_INI = 0,
  CFG_FILE_XML = 1 /* starts with "<"; read by the INI reader all the same */
};

/* Build text of the library: "BuildHi3516EV100-1_0_0-333-svn111". */
extern CFS_API const char* Ovinta_Hi3516EV100_version_CFS;

class CFS_API CConfig {
 public:
  /* One key of a section. */
  struct CFS_API tagKey {
    char* m_strName;  /* owned */
    char* m_strValue; /* owned, possibly empty */
  };

  /* One section: its keys are the first m_nKeyCount slots of m_pKeyHead
   * (5 slots first, then 5 more each time the array is full). */
  struct CFS_API tagSection {
    char* m_strName;   /* owned, without the brackets */
    tagKey* m_pKeyHead; /* owned; null while the section has no key array */
    int m_nKeyCount;
    int m_nKeyCapacity;

    /* Releases the keys, the key array and the name of this one record
     * (for scratch records; slots of a document are released by it). */
    ~tagSection();
  };

  /* The document. Sections are the first m_nSectionCount slots of
   * m_pSectionHead (15 slots first, then 5 more each time it is full). */
  char* m_strFileName;        /* path loaded from; null while unloaded */
  tagSection* m_pSectionHead; /* owned; null when there is no array */
  int m_nSectionCount;
  int m_nSectionCapacity;
  int m_nFileType;  /* file type of the last load (CFG_FILE_...) */
  int m_nLineNo;    /* line counter of the reader, quoted in its messages */
  int m_bBakLocked; /* 1 after LockBakFile: SaveFile then writes nothing */

  static pthread_mutex_t m_mtxConfig;   /* recursive, over all documents */
  static pthread_mutex_t m_mtxSaveFile; /* held while a file is written */
  static CConfig* m_pOrvikCfg;          /* the shared instance, or null */

  /* ---- Instances ---------------------------------------------------- */

  /* An empty document. */
  CConfig();
  /* Prints the other document as Print() does and copies nothing: the new
   * object is empty. Copy documents with Copy(). */
  CConfig(CConfig& other);
  /* Releases all sections, keys and the file name. Takes no lock. */
  ~CConfig();

  /* The shared instance, created empty on the first call and never
   * released; null when memory runs out (a later call tries again). Safe
   * when first called from several threads at once. */
  static CConfig* GetInstance();
  /* A new empty document on the heap, owned by the caller; null when
   * memory runs out. End it with ReleaseInstance, never with delete: the
   * library allocates with the C allocator. */
  static CConfig* NewInstance();
  /* Unloads, destroys and frees a document from NewInstance; null does
   * nothing. Never pass the shared instance. */
  static void ReleaseInstance(CConfig* pConfig);

  /* ---- The document in memory ---------------------------------------- */

  /* Releases all sections and keys; keeps the file name. Returns 0. */
  int FreeMemory();
  /* Forgets the file name and releases the sections: 0, or -1 (changing
   * nothing) when no file is loaded. Locks. */
  int UnloadFile();
  /* First section named exactly pszName (case-sensitive), or null. */
  tagSection* SearchSection(const char* pszName);
  /* A cleared slot after the last section, or null when out of memory. The
   * caller fills it and then increments m_nSectionCount. */
  tagSection* AddSection();
  /* A cleared slot just before the last section (the last one moves up by
   * one), or null when the document has no section or memory runs out. The
   * caller names it and then increments m_nSectionCount. */
  tagSection* InsertSection();
  /* Replaces the target's sections with a deep copy of this document's;
   * the target's file name and other fields stay. 0, or 12 when memory
   * runs out (the target is then left empty). Locks. */
  int Copy(CConfig& target);
  /* Writes the document to standard output ("\n[%s]\n", "%s=%s\n"). */
  void Print();
  /* Sets m_bBakLocked: SaveFile writes nothing until the next load.
   * Returns 0. */
  int LockBakFile();

  /* ---- Line reader (the caller holds m_mtxConfig) --------------------- */

  /* For lines up to and including a section header. 0 for a blank or
   * comment line (nothing stored) and for a valid header (a heap copy of
   * the name stored through ppszSectionName); 12 when the copy cannot be
   * made; 9005 for a malformed line (logged). Null pszLine: 0. The line is
   * changed in place. */
  int GetIniSectionName(char** ppszSectionName, char* pszLine);
  /* For lines inside a section. -1 blank, comment or null line; 1 a
   * section header follows (line unchanged); 0 a key line, with the key and
   * value pointing into the line (each out-parameter may be null); 9005
   * malformed (logged). The line is changed in place. */
  int GetIniKey(char* pszLine, char** ppszKey, char** ppszValue);
  /* Reads one section from fp into the empty record pSection: 0 when it
   * ended at the next header (the stream then stands at that header) or at
   * the end of the file (no name in pSection: no further section); 1 null
   * argument; 9005 malformed line; 10 read error; 12 out of memory. What
   * pSection holds after a failure is the caller's to release. */
  int ReadIniSection(FILE* fp, tagSection* pSection);

  /* ---- Loading ------------------------------------------------------- */

  /* Loads a file in place of the document: 0 loaded; 9006 the file held no
   * section (a missing file is created empty, also the file a symbolic
   * link names when it is not there yet) and the document holds the
   * skeleton; 1 null path; 17 no open mode works, or the file is not a
   * regular file (a FIFO, a device, a directory) or is larger than 8 MiB
   * (8388608 bytes: nothing is read of it, and nothing waits for a FIFO's
   * writer); 9005 bad format or signature; 10 read error (also a file that
   * grows past 8 MiB while it is read); 12 out of memory; -1 file type not
   * recognised. 0 and 9006 leave the document loaded, every other answer
   * leaves it without sections and file name. Clears m_bBakLocked (unless
   * the path is null). Never writes into an existing file. Locks. */
  int LoadFile(const char* pszFileName);
  /* As LoadFile, without asking for write access to an existing file. */
  int LoadFileRO(const char* pszFileName);
  /* The INI loader behind LoadFile / LoadFileRO; answers as they do except
   * -1. Expects an unloaded document; takes no lock. */
  int LoadIniFile(const char* pszFileName);
  int LoadIniFileRO(const char* pszFileName);
  /* There is no XML reader: runs LoadIniFile. */
  int LoadXmlFile(const char* pszFileName);
  /* File type by the first meaningful line: CFG_FILE_INI ("[", also an
   * empty or unopenable file, and one the loader refuses: not a regular
   * file, or larger than 8 MiB), CFG_FILE_XML ("<"), CFG_FILE_UNRECOGNISED
   * (anything else, a null path, a path of 4096 characters or more, a read
   * error). GetFileType opens the file read-write, GetFileTypeRO read-only;
   * neither waits. */
  static int GetFileType(const char* pszFileName);
  static int GetFileTypeRO(const char* pszFileName);

  /* ---- Values --------------------------------------------------------
   * Section and key names are compared whole and case-sensitively; the
   * first match wins, also in a document whose arrays the caller edited
   * directly (holding m_mtxConfig), but for one case: where a record was
   * moved or renamed in place so that its name comes before the record
   * that was first of that name, with the array and its count unchanged,
   * that former first record is still answered until one of them changes
   * (or a slot is taken with AddSection or InsertSection). Large documents
   * are looked up through a private index that notices only such changes.
   * A read is also a write: getting a key that is missing
   * adds it (and its section, just before the last section) with the
   * default, so the next save stores it. Names and values that the reader
   * would refuse or read back differently (an LF anywhere; a CR in a key
   * name or a value; "]", ";", "#" or leading blanks in a section name;
   * "=", ";", "#", a leading "[" or leading/trailing blanks in a key name;
   * more than 48 characters in a name or 255 in a value) are refused and
   * change nothing. So is any other value for a signature key (the first
   * key of the first and of the last section, which the loader tests:
   * dvr=plexa9000 in [system] or [end], device=oxlentech in [oxlen] or
   * [tail]), and a key that would become the first key of the first or
   * last section with a value the loader refuses there: no getter or
   * setter can make the next load refuse the file. Anything else the
   * reader takes back as it is can be stored, so every section and key a
   * load gives is reachable (a CR inside a section name, for one). */

  /* Copies the value into pszBuffer (nSize bytes, NUL included: the first
   * nSize - 1 bytes of the value, NUL-padded) and returns pszBuffer; null
   * for bad arguments, a missing key that cannot be added as it is (see
   * above), a document without sections, or no memory. The default counts
   * only for a key that has to be added: a key that is there is answered
   * whatever the default. A null default stands for the empty text. Takes
   * no lock. */
  char* InternalGetValue(const char* pszSection, const char* pszKey, const char* pszDefault,
                         char* pszBuffer, int nSize);
  /* As InternalGetValue. Locks. */
  char* GetValue(const char* pszSection, const char* pszKey, const char* pszDefault,
                 char* pszBuffer, int nSize);
  /* The value as strtol(base 0) reads it (at most 49 characters); the
   * default when the key cannot be read or the number does not fit an int.
   * A missing key is added holding the default in decimal. Locks. */
  int GetValue(const char* pszSection, const char* pszKey, int nDefault);
  /* As above, for 64-bit values. Locks. */
  long long GetValueLong(const char* pszSection, const char* pszKey, long long llDefault);
  /* Stores a copy of the value, replacing the first key of that name or
   * appending the key (and creating its section just before the last):
   * 0; 2 for a null argument, an empty section or key name, a name or
   * value the reader would refuse, or another value for a signature key
   * (the same value is accepted); 12 no memory, or no section at all in
   * the document. Takes no lock. */
  int InternalSetValue(const char* pszSection, const char* pszKey, const char* pszValue);
  /* As InternalSetValue. Locks. */
  int SetValue(const char* pszSection, const char* pszKey, const char* pszValue);
  /* The value in decimal, as the text form. Locks. */
  int SetValue(const char* pszSection, const char* pszKey, int nValue);
  int SetValueLong(const char* pszSection, const char* pszKey, long long llValue);

  /* ---- Saving --------------------------------------------------------
   * A file is replaced, not rewritten in place: the new text goes to a
   * temporary file in the same directory, is flushed to the medium and
   * renamed over the path, so the path holds the old or the new content at
   * every moment, also across a power cut. The new file keeps the old one's
   * owner and group (where the process may set them) and mode; its
   * temporary gives no one access the old file did not give everyone (it
   * is created 0600, with the old file's bits for others) and has them
   * before it holds a byte. A symbolic link at the path stays a link: the
   * file it names is written, and created where it is not there yet.
   *
   * A save that changes nothing writes nothing: where the text is what the
   * file holds, the file stays as it is (it is only flushed to the medium)
   * and so does a "-bak" that holds something, so the "-bak" keeps the way
   * back from the last real change; a missing or empty "-bak" is made. The
   * same for UpdateCfg and ResumeDefCfg whose result is what the file
   * holds: neither the backup nor the write happens.
   *
   * Where this differs from writing the path with fopen(path, "w+"):
   *   - a directory that refuses new files (EACCES, EPERM) around a file
   *     that may be written: the file is written in place (from its start,
   *     cut to length, flushed). The one save that is not power-safe: a
   *     power cut meanwhile leaves a mix of both texts;
   *   - a FIFO or a device is written into as a stream and stays what it
   *     is; a FIFO that no one reads cannot be opened for writing (20);
   *   - a directory cannot be opened for writing (20).
   *
   * Names the store may leave beside a file F, in F's directory:
   *   F-bak                 the backup (BackupFile, SaveFile, the merges);
   *   F.tmp-BOOT-PID-N      the new text of F while it is being written,
   *                         and the next backup for the moment it is
   *                         renamed into place (where F is a symbolic
   *                         link: beside the file it points to, under that
   *                         file's name; the backup's beside the link,
   *                         under its name).
   * BOOT is the first 8 hex digits of the kernel's boot id
   * (/proc/sys/kernel/random/boot_id; 00000000 when it cannot be read), PID
   * the saving process, N a serial number of that process. For a name too
   * long to take ".tmp-BOOT-PID-N" within 100 characters, the temporaries
   * take its first characters, "~" and 8 hex digits of a hash of the whole
   * name instead, so that a temporary's name is never longer than the name
   * it is renamed to (F, F-bak) or 100 characters: a file the file system
   * takes can be saved. A temporary is gone when its save or backup
   * returns, whatever the outcome. One left by a killed process or a power
   * cut goes with the next SaveFile, merge or BackupFile of F by any
   * process (one reading of the directory for F's and F-bak's, the latter
   * as F-bak.tmp-... too, as earlier releases named them), once its owner
   * has ended or when it dates from an earlier boot: after a SaveFile, what
   * lies beside F besides F-bak is at most one temporary per process still
   * saving F. SaveAsFile and SaveIniFile do not look for them. */

  /* Writes the document back to m_strFileName after keeping the previous
   * file under the "-bak" name (BackupFile), or nothing where the file
   * holds the text already (see above): 0, also when the backup lock is
   * set (nothing is written); 2 no file name; 9001 no section array (after
   * FreeMemory: nothing is written); 12 no memory for the text; 20/22/23/25
   * as SaveIniFile. Takes m_mtxConfig to turn the document into its text,
   * then m_mtxSaveFile to keep the backup and write the text. */
  int SaveFile();
  /* Writes the document to another path, without backup and without
   * changing m_strFileName (nothing where the file there holds the text
   * already): 9001 nothing loaded (no section array); 1 null or empty
   * path; 12 no memory for the text; else as SaveIniFile (a path ending
   * in ".xml" gets the same INI text). Locks as SaveFile. */
  int SaveAsFile(const char* pszFileName);
  /* The writer itself, on this document, taking no lock: 0; 2 null or
   * empty path; 20 (23 for "/usb/sd..." paths) the file cannot be created
   * or opened for writing; 22 (25) a write failed. On failure the previous
   * file is intact (but for a write in place, see above). */
  int SaveIniFile(const char* pszFileName);
  /* There is no XML writer: runs SaveIniFile. */
  int SaveXmlFile(const char* pszFileName);
  /* Makes pszFileName followed by "-bak" hold what pszFileName holds,
   * replacing the older backup; the file itself stays where it is. A
   * "-bak" that holds something is never replaced by an empty file, and
   * SaveFile and the merges of a document loaded from an empty or missing
   * file (the skeleton) leave such a "-bak" as it is until the document is
   * loaded again. The "-bak" name is never followed: a link there is
   * replaced. Where there are no hard links (FAT cards, a file on another
   * file system than its "-bak" name), the "-bak" is a copy with the
   * file's owner, group and mode, written in place where the directory
   * refuses new files (else left as it is). A FIFO or a device has no
   * "-bak". Tries 21 times, 1 ms apart; only once when the "-bak"
   * name is too long for the file system (the file's name has 252
   * characters or more, where names may have 255): such a name cannot
   * have a "-bak", and its file is saved without one. 2 for a null path, 0
   * otherwise, whether or not a backup could be made. Takes
   * m_mtxSaveFile. */
  static int BackupFile(const char* pszFileName);
  /* 1 when the path exists (any kind of file), 0 otherwise or for null. */
  static int IsFileExsit(const char* pszFileName);

  /* ---- Defaults restore and update merge (the document is loaded) ---- */

  /* Replaces the file with the defaults file, carrying over the current
   * values of the keys that the flag file marks (value read by strtol,
   * base 0, equal to 1; pszFlagFile null: "/usr/local/etc/Orvik.flag").
   * The defaults' signature keys (the first key of their first and of
   * their last section) are never carried over, so the file written always
   * loads again. The previous file is kept under "-bak" and the document
   * is reloaded from the rewritten file; where the result is what the file
   * holds, neither the backup nor the write happens (see Saving). 0; 1
   * null defaults path; -1 nothing loaded; 17 no defaults file; 9006
   * defaults file without sections (nothing changed); a load code of the
   * defaults or flag file; a save code when the result could not be
   * written (the previous file is reloaded). Holds m_mtxConfig throughout,
   * and m_mtxSaveFile for the backup and the write. */
  int ResumeDefCfg(const char* pszDefFile, const char* pszFlagFile);
  /* Merges the update file into the document and writes it back, keeping
   * the previous file under "-bak"; where the result is what the file
   * holds, neither the backup nor the write happens (see Saving), so a
   * second run of one update leaves the "-bak" from before the first.
   * With a flag file that loads, only the keys it gives exactly "1" are
   * taken; with none (null, missing or empty), every key. Where the update
   * or flag file repeats a section, a key takes what that file says for
   * it: its value in the first repeat that holds it. The document's
   * signature keys (the first key of its first and of its last section)
   * keep their values, so the file written always loads again. Values
   * travel cut to 255 characters. 0; 1 null update path; -1 nothing
   * loaded; 17 no update file; 9006 update file without sections; a load
   * code of the update or flag file (nothing changed); a save code when
   * the merged document could not be written. Holds m_mtxConfig
   * throughout, and m_mtxSaveFile for the backup and the write. */
  int UpdateCfg(const char* pszUpdateFile, const char* pszFlagFile);
};

#endif /* CCONFIG_H */
