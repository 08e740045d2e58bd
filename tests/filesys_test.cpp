// The search path, pack archives and whole-file loads.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/filesys.h"
#include "core/zone.h"
#include "lib/bytes.h"
#include "lib/pack.h"
#include "lib/wad.h"
#include "support/core_start.h"
#include "support/engine_run.h"

namespace {

std::string LoadText(const char *name) {
    byte *data = COM_LoadHunkFile(name);
    return data ? std::string(reinterpret_cast<char *>(data), size_t(com_filesize)) : std::string("<none>");
}

// True for directories as well as regular files, since only the success of stat counts; the tests
// ask about both.
bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A pack of named text files.
bool WritePack(const std::string &path, const std::map<std::string, std::string> &files) {
    // The map hands over its entries sorted by name, so that is their order in the pack, whatever
    // order the caller listed them in.
    PackWriter pak;
    for (const auto &[name, text] : files) pak.add_text(name, text);
    return pak.write(path);
}

// A search path entry is either a pack or a plain directory, and a null pack pointer marks the
// directory. The comparison adds 1 or 0 to the count.
int PacksOnPath() {
    int n = 0;
    for (search_path_t *s = search_paths; s; s = s->next) n += s->pack != nullptr;
    return n;
}

// ------------------------------------------------------------ search order

// Where a copy of "a.txt" lives: a game directory ("vk1"), one of its packs
// ("vk1/pak1"), the writable directory ("writable", "writable/pak0").
struct Copy {
    // The part before the slash picks the directory and the part after it names the pack without
    // its ".pak" ending; no slash means a loose file.
    std::string where;
    std::string text;
};

struct OrderCase {
    const char *label;
    std::vector<std::string> args;
    std::vector<Copy> copies;
    std::string writable_game;  // the game name the writable directory ends in
    std::string expected;
};

// GoogleTest finds this operator through the argument's namespace and prints the label for a
// failing case instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &os, const OrderCase &c) { return os << c.label; }

struct SearchOrder : testing::TestWithParam<OrderCase> {};

TEST_P(SearchOrder, FirstHolderWins) {
    const OrderCase &c = GetParam();
    CoreScratch scratch;
    // Contents are gathered by pack path first and written after the loop, because each WritePack
    // call produces a whole file and a second call for the same path would not add to the first.
    std::map<std::string, std::map<std::string, std::string>> packs;
    for (const Copy &copy : c.copies) {
        std::string where = copy.where;
        std::string pak;
        // "vk1/pak1" splits at index 3 into directory "vk1" and pack "pak1". Without a slash pak
        // stays empty, which selects the loose file branch below.
        size_t slash = where.find('/');
        if (slash != std::string::npos) {
            pak = where.substr(slash + 1);
            where = where.substr(0, slash);
        }
        // The word "writable" is reserved here: it is never taken as a game directory, and its
        // real location depends on the game name of the case.
        std::string dir = where == "writable" ? scratch.writable(c.writable_game) : scratch.game(where);
        if (pak.empty())
            ASSERT_TRUE(WriteFileText(dir + "/a.txt", copy.text));
        else
            packs[dir + "/" + pak + ".pak"]["a.txt"] = copy.text;
    }
    // Every pack has to be on disk before the file system starts, because packs join the search
    // path during start-up.
    for (const auto &[path, files] : packs) ASSERT_TRUE(WritePack(path, files));

    scratch.StartFileSystem(c.args);
    EXPECT_EQ(LoadText("a.txt"), c.expected);
}

// The labels also become test names through the lambda at the end, so they must be unique and hold
// only letters, digits and underscores. The rules covered: higher pack numbers win, numbering
// stops at the first gap (pak0 and pak2 give "pak0"), packs beat loose files of their own
// directory, and the writable directory beats the packs of the game directories.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchOrder,
    testing::Values(
        OrderCase{"Pak1BeatsPak0BeatsLoose", {}, {{"vk1/pak0", "pak0"}, {"vk1/pak1", "pak1"}, {"vk1", "loose"}}, "vk1", "pak1"},
        OrderCase{"PakBeatsLooseFile", {}, {{"vk1", "loose"}, {"vk1/pak0", "pak0"}}, "vk1", "pak0"},
        OrderCase{"LooseFileAlone", {}, {{"vk1", "loose"}}, "vk1", "loose"},
        OrderCase{"Pak2WithoutPak1IsNotAdded", {}, {{"vk1/pak0", "pak0"}, {"vk1/pak2", "pak2"}}, "vk1", "pak0"},
        OrderCase{"WritableBeatsPacks", {}, {{"vk1/pak1", "pak1"}, {"vk1/pak0", "pak0"}, {"writable", "mine"}}, "vk1",
                  "mine"},
        OrderCase{"PackInWritableBeatsItsLooseFile", {}, {{"writable", "loose"}, {"writable/pak0", "wpak"}}, "vk1",
                  "wpak"},
        OrderCase{"MissionPackBeatsVk1", {"-tarne"}, {{"vk1/pak0", "vk1"}, {"tarne", "tarne"}}, "tarne", "tarne"},
        OrderCase{"WritableBeatsMissionPack", {"-tarne"}, {{"tarne/pak0", "tarne"}, {"writable", "mine"}}, "tarne",
                  "mine"},
        OrderCase{"GameBeatsMissionPack", {"-glimvane", "-game", "mine"}, {{"glimvane", "gv"}, {"mine", "mine"}}, "mine",
                  "mine"},
        OrderCase{"NothingFound", {}, {}, "vk1", "<none>"}),
    [](const testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.label); });

TEST(FileSystem, StartUpAnnouncesPacksAndTheWritableDirectory) {
    CoreScratch scratch;
    ASSERT_TRUE(WritePack(scratch.game() + "/pak0.pak", {{"korva.rc", "stuffcmds\n"}, {"gfx.wad", "x"}}));
    // Capture begins before the start because the "Added packfile" line is printed during it; the
    // listing from COM_Path_f lands in the same text.
    testing::internal::CaptureStdout();
    scratch.StartFileSystem();
    COM_Path_f();
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("Added packfile " + scratch.game() + "/pak0.pak (2 files)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Using '" + scratch.writable() + "' for writing.\n"), std::string::npos) << out;
    EXPECT_EQ(std::string(com_writableGamedir), scratch.writable());
    EXPECT_TRUE(Exists(scratch.writable()));
    // The listing runs from highest to lowest priority: writable directory, pack, then the
    // directory holding the pack. Searching for it as one string also proves that no other entry
    // sits between these lines.
    std::string path = "Current search path:\n" + scratch.writable() + "\n" + scratch.game() + "/pak0.pak (2 files)\n" +
                       scratch.game() + "\n";
    EXPECT_NE(out.find(path), std::string::npos) << out;
}

TEST(FileSystem, TrailingSlashOnBaseDirectoryIsRemoved) {
    CoreScratch scratch;
    ASSERT_TRUE(WriteFileText(scratch.game() + "/a.txt", "slash"));
    scratch.StartFileSystem({}, scratch.base() + "/");
    bool found = false;
    // Loading a file cannot show whether the slash was removed, since the system accepts
    // "base//vk1" just as well. Only comparing the stored directory name with the expected one
    // does.
    for (search_path_t *s = search_paths; s; s = s->next)
        if (!s->pack && std::string(s->filename) == scratch.game()) found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(LoadText("a.txt"), "slash");
}

TEST(FileSystem, PackNamesMatchExactlyAndCaseSensitively) {
    CoreScratch scratch;
    std::string full56(56, 'n');  // fills the name field: no terminator on disk
    PackWriter pak;
    pak.add_text("Maps/Start.txt", "start");
    pak.add_text(full56, "long");
    ASSERT_TRUE(pak.write(scratch.game() + "/pak0.pak"));
    scratch.StartFileSystem();

    // The lookups after this one each break one part of the match: letter case, a name that is
    // just the start of an entry, and a 57-character name whose first 56 characters equal a full
    // name field.
    EXPECT_EQ(LoadText("Maps/Start.txt"), "start");
    EXPECT_EQ(LoadText("maps/start.txt"), "<none>");
    EXPECT_EQ(LoadText("Maps/Start"), "<none>");
    EXPECT_EQ(LoadText(full56.c_str()), "long");
    EXPECT_EQ(LoadText((full56 + "n").c_str()), "<none>");
}

TEST(FileSystem, ManyPacksInOneDirectoryAllLoad) {
    CoreScratch scratch;
    // Going up to pak11 tells numeric order from text order: by text "pak9" would come last and
    // win, while the test expects "11".
    for (int i = 0; i < 12; i++)
        ASSERT_TRUE(WritePack(scratch.game() + "/pak" + std::to_string(i) + ".pak", {{"n.txt", std::to_string(i)}}));
    ASSERT_TRUE(WriteFileText(scratch.game() + "/loose.txt", "loose"));
    scratch.StartFileSystem();
    EXPECT_EQ(PacksOnPath(), 12);
    EXPECT_EQ(LoadText("n.txt"), "11");
    EXPECT_EQ(LoadText("loose.txt"), "loose");
}

TEST(FileSystem, ProgHackSkipsTheWritableDirectoryForTheProgram) {
    CoreScratch scratch;
    ASSERT_TRUE(WriteFileText(scratch.writable() + "/progs.dat", "writable"));
    ASSERT_TRUE(WritePack(scratch.game() + "/pak0.pak", {{"progs.dat", "packed"}}));
    // This switch is the only difference from the next test, which has the same two files. With it
    // the packed program must win although the writable directory comes first on the path.
    scratch.StartFileSystem({"-proghack"});
    EXPECT_EQ(LoadText("progs.dat"), "packed");
}

TEST(FileSystem, WithoutProgHackTheWritableProgramWins) {
    CoreScratch scratch;
    ASSERT_TRUE(WriteFileText(scratch.writable() + "/progs.dat", "writable"));
    ASSERT_TRUE(WritePack(scratch.game() + "/pak0.pak", {{"progs.dat", "packed"}}));
    scratch.StartFileSystem();
    EXPECT_EQ(LoadText("progs.dat"), "writable");
}

// ------------------------------------------------------- malformed packs

// The pack is written before the child starts the file system, so every
// death below exercises the load from a fresh process state.
void ExpectPackFatal(const std::vector<uint8_t> &bytes, const std::string &message) {
    CoreScratch scratch;
    ASSERT_TRUE(WriteFileBytes(scratch.game() + "/pak0.pak", bytes));
    // The start runs in a child process, which must exit with status 1 and print text matching
    // message, a regular expression, on standard error. The parent survives, so callers can use
    // this helper in a loop.
    EXPECT_EXIT(scratch.StartFileSystem(), testing::ExitedWithCode(1), message) << "size " << bytes.size();
}

TEST(PackFile, FullDirectoryOf2048Loads) {
    CoreScratch scratch;
    PackWriter pak;
    for (int i = 0; i < 2048; i++) pak.add_text("f" + std::to_string(i), std::to_string(i));
    ASSERT_TRUE(pak.write(scratch.game() + "/pak0.pak"));
    scratch.StartFileSystem();
    EXPECT_EQ(PacksOnPath(), 1);
    // The last name, "f2047", is looked up because it shows that the final slot of a full
    // directory is usable and not just counted.
    EXPECT_EQ(LoadText("f2047"), "2047");
}

TEST(PackFile, DirectoryOf2049IsFatal) {
    PackWriter pak;
    // The entries are empty and well formed, so one file too many is the only thing that can stop
    // this pack.
    for (int i = 0; i < 2049; i++) pak.add_text("f" + std::to_string(i), "");
    ExpectPackFatal(pak.build(), "Error: .*/pak0.pak has 2049 files");
}

TEST(PackFile, BadIdentifierIsFatal) {
    PackWriter pak;
    pak.magic = "KCAP";
    pak.add_text("a.txt", "a");
    ExpectPackFatal(pak.build(), "Error: .*/pak0.pak is not a packfile");
}

TEST(PackFile, EveryTruncationIsFatal) {
    PackWriter pak;
    pak.add_text("a.txt", "alpha");
    pak.add_text("maps/b.bsp", "bravo!");
    std::vector<uint8_t> full = pak.build();
    // Lengths run from 0, an empty file, up to one byte short of the whole. The directory is at
    // the end of the pack, so every cut removes at least part of it, even when all file data is
    // still there.
    for (size_t n = 0; n < full.size(); n++) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        ExpectPackFatal(cut, "Error: .*/pak0.pak is not a packfile");
    }
}

TEST(PackFile, DirectoryRecordsOutsideTheFileAreFatal) {
    struct Bad {
        const char *label;
        int32_t offset, length;
    };
    // The data of "a.txt" sits at 12..16; the file is 12 + 5 + 2 * 64 bytes.
    for (Bad bad : {Bad{"past end", 140, 10}, Bad{"length past end", 12, 1000}, Bad{"negative offset", -4, 2},
                    Bad{"length -2", 12, -2}, Bad{"length -1", 12, -1}, Bad{"wrapping sum", 0x7ffffff0, 0x20}}) {
        PackWriter pak;
        pak.add_text("a.txt", "alpha");
        // With a file of 145 bytes, 140 + 10 = 150 ends past it. 0x7ffffff0 + 0x20 is 2147483664,
        // above the 32-bit signed maximum of 2147483647, so a plain int sum would turn negative
        // and look small enough.
        pak.add_fake("b.txt", bad.offset, bad.length);
        // The helper reports only the pack's size, so the label tells which record failed.
        SCOPED_TRACE(bad.label);
        ExpectPackFatal(pak.build(), "is not a packfile");
    }
    // These values go into the header of a finished pack. All are multiples of the 64-byte record
    // size, so a divisibility check alone would accept them. 0x7fffffc0 plus the single 64-byte
    // record is 2147483648, one more than a signed int holds.
    for (auto [at, value] : {std::pair{PACK_DIROFS_AT, -64}, std::pair{PACK_DIROFS_AT, 0x7fffffc0},
                             std::pair{PACK_DIRLEN_AT, -64}}) {
        PackWriter pak;
        pak.add_text("a.txt", "alpha");
        ByteBuffer b;
        b.data = pak.build();
        b.put32(at, value);
        ExpectPackFatal(b.data, "is not a packfile");
    }
}

TEST(PackFile, EmptyDirectoryLoads) {
    CoreScratch scratch;
    ASSERT_TRUE(PackWriter().write(scratch.game() + "/pak0.pak"));
    scratch.StartFileSystem();
    // A pack with no entries still takes its place on the search path; it is neither skipped nor
    // an error.
    EXPECT_EQ(PacksOnPath(), 1);
    EXPECT_EQ(LoadText("a.txt"), "<none>");
}

// ----------------------------------------------------------------- loading

TEST(LoadFile, TextGetsATerminatingNul) {
    CoreScratch scratch;
    ASSERT_TRUE(WriteFileText(scratch.game() + "/ten.txt", "0123456789"));
    scratch.StartFileSystem();
    for (int mode : {LOADFILE_ZONE, LOADFILE_HUNK, LOADFILE_TEMP}) {
        byte *data = COM_LoadFile("ten.txt", mode);
        ASSERT_NE(data, nullptr) << mode;
        EXPECT_EQ(com_filesize, 10);
        // Eleven bytes are compared: the ten digits and the literal's own NUL, so this line checks
        // the terminator. The reported size of 10 leaves it out.
        EXPECT_EQ(memcmp(data, "0123456789", 11), 0) << mode;
    }
    EXPECT_EQ(COM_LoadFile("missing.txt", LOADFILE_HUNK), nullptr);
    EXPECT_EQ(com_filesize, -1);
    // The file exists, so the exit can only come from the unknown mode. It happens in a child
    // process and leaves this one's state alone.
    EXPECT_EXIT(COM_LoadFile("ten.txt", 7), testing::ExitedWithCode(1), "COM_LoadFile: bad usehunk");
}

TEST(LoadFile, CacheModeFillsTheHandle) {
    CoreScratch scratch;
    ASSERT_TRUE(WriteFileText(scratch.game() + "/c.txt", "cached"));
    scratch.StartFileSystem();
    cache_handle_t handle = {};
    byte *data = COM_LoadCacheFile("c.txt", &handle);
    ASSERT_NE(data, nullptr);
    // The handle and the return value must name the same block, since callers may reach the data
    // through either.
    EXPECT_EQ(handle.data, data);
    EXPECT_STREQ(reinterpret_cast<char *>(data), "cached");
}

TEST(LoadFile, BufferHoldsTheFileOnlyWithRoomForTheNul) {
    CoreScratch scratch;
    // 1023 bytes and the NUL fill the 1024-byte buffer exactly. The next file needs 1025, so its
    // data must come back in other memory, whole and terminated.
    ASSERT_TRUE(WriteFileText(scratch.game() + "/fits.txt", std::string(1023, 'a')));
    ASSERT_TRUE(WriteFileText(scratch.game() + "/big.txt", std::string(1024, 'b')));
    scratch.StartFileSystem();
    static byte buffer[1024];
    byte *fits = COM_LoadIntoBuffer("fits.txt", buffer, sizeof buffer);
    EXPECT_EQ(fits, buffer);
    EXPECT_EQ(buffer[1023], 0);
    byte *big = COM_LoadIntoBuffer("big.txt", buffer, sizeof buffer);
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, buffer);
    EXPECT_EQ(big[1023], 'b');
    EXPECT_EQ(big[1024], 0);
}

TEST(LoadFile, ShortReadReportsAndZeroesTheRest) {
    CoreScratch scratch;
    // Larger than a stream buffer, so the read goes to the file and not to
    // bytes buffered while the directory was read.
    constexpr int size = 20000, kept = 10000;
    PackWriter pak;
    pak.add("blob.bin", std::vector<uint8_t>(size, 0x55));
    std::string path = scratch.game() + "/pak0.pak";
    ASSERT_TRUE(pak.write(path));
    // The start has to come before the truncation: a pack already cut short would be refused as
    // malformed and never reach the read.
    scratch.StartFileSystem();
    // The pack shrinks under the running program.
    ASSERT_EQ(truncate(path.c_str(), 12 + kept), 0);

    static byte buffer[size + 100];
    // The 0xaa fill differs from both the file's 0x55 and zero, so any zero found later was
    // written by the loader.
    memset(buffer, 0xaa, sizeof buffer);
    testing::internal::CaptureStdout();
    byte *data = COM_LoadIntoBuffer("blob.bin", buffer, sizeof buffer);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(data, buffer);
    EXPECT_NE(out.find("COM_LoadFile: cannot load file blob.bin"), std::string::npos) << out;
    for (int i = 0; i < kept; i++) ASSERT_EQ(buffer[i], 0x55) << i;
    // The range includes index 20000: the 10000 bytes that could not be read, and then the
    // terminator. The byte after that must still be 0xaa, which shows that nothing was written
    // past the end.
    for (int i = kept; i <= size; i++) ASSERT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[size + 1], 0xaa);
}

TEST(LoadFile, DirectoriesAreNotFiles) {
    CoreScratch scratch;
    // On Linux a directory can be opened for reading like a file, so a successful open is not
    // enough for the loader to call it one.
    ASSERT_TRUE(MakeDirs(scratch.game() + "/maps"));
    scratch.StartFileSystem();
    EXPECT_EQ(COM_LoadHunkFile("maps"), nullptr);
}

// ---------------------------------------------------------------- finding

TEST(FindFile, HandleAndStreamRequestsMustBeExactlyOne) {
    CoreScratch scratch;
    scratch.StartFileSystem();
    int handle;
    FILE *file;
    // No file "a" exists, yet the error must be about the arguments: asking for both results, or
    // for neither, is fatal whatever the search would find.
    EXPECT_EXIT(COM_FindFile("a", &handle, &file), testing::ExitedWithCode(1),
                "COM_FindFile: both handle and file set");
    EXPECT_EXIT(COM_FindFile("a", nullptr, nullptr), testing::ExitedWithCode(1),
                "COM_FindFile: neither handle or file set");
}

TEST(FindFile, StreamsFromPacksStartAtTheEntry) {
    CoreScratch scratch;
    ASSERT_TRUE(WritePack(scratch.game() + "/pak0.pak", {{"a.txt", "alpha"}, {"b.txt", "bravo"}}));
    scratch.StartFileSystem();
    FILE *f = nullptr;
    // The return value is the entry's length. The data of "b.txt" begins at 12 + 5 = 17, so a
    // stream left at the start of the pack would read the header instead.
    ASSERT_EQ(COM_FOpenFile("b.txt", &f), 5);
    ASSERT_NE(f, nullptr);
    char text[6] = {};
    ASSERT_EQ(fread(text, 1, 5, f), 5u);
    EXPECT_STREQ(text, "bravo");
    fclose(f);
}

TEST(FindFile, PackThatCannotBeReopenedGivesNoStream) {
    CoreScratch scratch;
    std::string path = scratch.game() + "/pak0.pak";
    ASSERT_TRUE(WritePack(path, {{"a.txt", "alpha"}}));
    scratch.StartFileSystem();
    // Removing the name makes a new open fail, while a descriptor that is already open keeps
    // working, so the two ways of reading can be told apart.
    ASSERT_EQ(unlink(path.c_str()), 0);

    // A non-null start value makes the later null check meaningful: the call itself must clear the
    // pointer when it fails.
    FILE *f = reinterpret_cast<FILE *>(1);
    EXPECT_EQ(COM_FOpenFile("a.txt", &f), -1);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(com_filesize, -1);
    // The shared handle is still open, so handle reads go on working.
    EXPECT_EQ(LoadText("a.txt"), "alpha");
}

TEST(FindFile, ClosingAPackHandleKeepsThePackOpen) {
    CoreScratch scratch;
    ASSERT_TRUE(WritePack(scratch.game() + "/pak0.pak", {{"a.txt", "alpha"}, {"b.txt", "bravo"}}));
    scratch.StartFileSystem();
    int handle;
    ASSERT_EQ(COM_OpenFile("a.txt", &handle), 5);
    // The handle belongs to the pack and serves its other entries too. Really closing it here
    // would make the load of "b.txt" fail.
    COM_CloseFile(handle);
    EXPECT_EQ(LoadText("b.txt"), "bravo");
}

TEST(FindFile, NamesNeverLeaveTheGameDirectories) {
    CoreScratch scratch;
    ASSERT_TRUE(WriteFileText(scratch.base() + "/outside.txt", "secret"));
    ASSERT_TRUE(WriteFileText(scratch.game() + "/inside.txt", "ok"));
    ASSERT_TRUE(WriteFileText(scratch.game() + "/dots..txt", "dots"));
    scratch.StartFileSystem();
    for (const char *name : {"../outside.txt", "maps/../../outside.txt", "..", "..\\outside.txt", "/etc/hostname", ""})
        EXPECT_EQ(LoadText(name), "<none>") << name;
    EXPECT_EQ(LoadText("inside.txt"), "ok");
    EXPECT_EQ(LoadText("./inside.txt"), "ok");
    // Two dots inside a longer name are harmless; only ".." as a whole path component climbs, so a
    // plain search for ".." in the name would be too strict.
    EXPECT_EQ(LoadText("dots..txt"), "dots");
}

// ---------------------------------------------------------------- writing

TEST(WriteFile, WritesIntoTheWritableDirectoryOnly) {
    CoreScratch scratch;
    scratch.StartFileSystem();
    COM_WriteFile("shot.tga", "abc", 3);
    // The first check reads the disk directly and the second goes through the search path, which
    // finds a file written after start-up without a restart.
    EXPECT_EQ(ReadText(scratch.writable() + "/shot.tga"), "abc");
    EXPECT_EQ(LoadText("shot.tga"), "abc");

    COM_WriteFile("../escape.tga", "x", 1);
    COM_WriteFile("/tmp/korva-escape.tga", "x", 1);
    EXPECT_FALSE(Exists(scratch.writable() + "/../escape.tga"));
    EXPECT_FALSE(Exists("/tmp/korva-escape.tga"));
}

TEST(WriteFile, CreatePathMakesEveryDirectoryBeforeTheLastSlash) {
    CoreScratch scratch;
    std::string deep = scratch.path + "/a/b/c/file";
    // The text after the last slash counts as a file name and is not created; zero means every
    // directory before it is there.
    EXPECT_EQ(COM_CreatePath(deep.c_str()), 0);
    EXPECT_TRUE(Exists(scratch.path + "/a/b/c"));
    EXPECT_FALSE(Exists(deep));
    // Something in the way stops the walk.
    ASSERT_TRUE(WriteFileText(scratch.path + "/blocker", ""));
    // "blocker" is a regular file, so no directory can be made beneath it and the result must be
    // non-zero.
    EXPECT_NE(COM_CreatePath((scratch.path + "/blocker/x/y").c_str()), 0);
}

TEST(WriteFile, CopyFileCreatesTheDestinationDirectories) {
    CoreScratch scratch;
    std::string text(10000, 'q');
    ASSERT_TRUE(WriteFileText(scratch.path + "/src.bin", text));
    // Neither d1 nor d2 exists yet, so the copy depends on the directories being created before
    // the destination is opened.
    COM_CopyFile((scratch.path + "/src.bin").c_str(), (scratch.path + "/d1/d2/dst.bin").c_str());
    EXPECT_EQ(ReadText(scratch.path + "/d1/d2/dst.bin"), text);
}

}  // namespace

// ------------------------------------------------------------- the program

namespace {

// A base directory D whose vk1/pak0.pak holds the start-up script and a WAD.
std::string WriteStartGame(const ScratchDir &scratch, const std::string &script) {
    std::string base = scratch.sub("D");
    PackWriter pak;
    pak.add_text("korva.rc", script);
    pak.add("gfx.wad", WadWriter().build());
    // EXPECT and not ASSERT, because a failed ASSERT returns without a value and so cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(pak.write(base + "/vk1/pak0.pak"));
    return base;
}

// Each needle must appear, and after the one before it.
void ExpectInOrder(const std::string &text, const std::vector<std::string> &needles) {
    size_t at = 0;
    for (const std::string &n : needles) {
        size_t found = text.find(n, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << n << "\nin:\n" << text;
        // The next search begins after the whole match, so a needle listed twice needs two
        // separate occurrences and matches never overlap.
        at = found + n.size();
    }
}

TEST(ProgramStart, DedicatedRunExecsTheScriptAndTheCommandLine) {
    ScratchDir scratch;
    std::string base = WriteStartGame(scratch, "stuffcmds\n");
    // The script's "stuffcmds" runs the "+" commands in order, so the alias must be defined before
    // "+x" uses it. "echo aliased" is a single argument, "+skill" without a value prints the
    // variable, and "+quit" ends the run.
    EngineResult r = RunEngine(scratch, {"-dedicated", "-basedir", base, "+path", "+echo", "hello", "+alias", "x",
                                         "echo aliased", "+x", "+skill", "+bogus", "+quit"});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectInOrder(r.out, {"Added packfile " + base + "/vk1/pak0.pak (2 files)\n",
                          "Using '" + scratch.writable() + "' for writing.\n", "execing korva.rc\n",
                          "Current search path:\n" + scratch.writable() + "\n" + base + "/vk1/pak0.pak (2 files)\n" +
                              base + "/vk1\n",
                          "hello", "aliased", "\"skill\" is \"1\"\n", "Unknown command \"bogus\"\n"});
}

TEST(ProgramStart, CondebugRecreatesTheLogEachRun) {
    ScratchDir scratch;
    std::string base = WriteStartGame(scratch, "stuffcmds\n");
    std::string log = scratch.writable() + "/console.log";
    // Old text is planted first, so a log that was appended to instead of recreated would still
    // contain "stale".
    ASSERT_TRUE(WriteFileText(log, "stale text of an earlier run\n"));

    EngineResult r = RunEngine(scratch, {"-dedicated", "-condebug", "-basedir", base, "+echo", "first", "+quit"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = ReadText(log);
    EXPECT_EQ(text.find("stale"), std::string::npos) << text;
    ExpectInOrder(text, {"Console initialized.\n", "execing korva.rc\n", "first"});

    // The second run shares the scratch directory and so finds the log of the first, which must be
    // gone afterwards.
    r = RunEngine(scratch, {"-dedicated", "-condebug", "-basedir", base, "+echo", "second", "+quit"});
    ASSERT_EQ(r.status, 0) << r.err;
    text = ReadText(log);
    EXPECT_EQ(text.find("first"), std::string::npos) << text;
    EXPECT_NE(text.find("second"), std::string::npos) << text;
}

TEST(ProgramStart, MalformedPackStopsTheStart) {
    ScratchDir scratch;
    std::string base = scratch.sub("D");
    PackWriter pak;
    pak.add_fake("korva.rc", 12, -2);
    ASSERT_TRUE(pak.write(base + "/vk1/pak0.pak"));
    // No "+quit" is given: the negative length in the directory must end the program by itself
    // with status 1, before any script runs.
    EngineResult r = RunEngine(scratch, {"-dedicated", "-basedir", base});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: " + base + "/vk1/pak0.pak is not a packfile\n"), std::string::npos) << r.err;
}

}  // namespace
