/*
 * Tests the archive code against archives made by the zip and 7z tools, by libarchive writing
 * names and types unchecked, and by WriteArchive itself. Each ZipTest packs a fresh temporary src
 * tree of four files and reads it back through Archive, through ExtractAll, through a
 * StreamingExtraction fed in uneven pieces, or through a LocalEntryReader read front to back.
 * ReadTree then compares the result with the source. Damage is made by flipping single bytes at
 * offsets taken from the ZIP headers, and each refusal must leave the target folder as it was. The
 * external tools must be installed, and ProcessLocale changes the locale of the whole process.
 */
#include "common/zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/zip_stream.h"
#include "tests/common/temp_dir.h"
#include "tests/support/files.h"

namespace kelbo::zip {
namespace {

namespace fs = std::filesystem;

// Every archive in these tests uses this password; the wrong-password cases use a string that
// differs from it only in its last letter.
const std::string kPassword = "plumvine";
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87.txt";  // "中文.txt" in UTF-8

using kelbo::test::ReadFile;
using kelbo::test::WriteFile;

// Every file (its bytes) and folder ("<dir>") below root, by relative path.
std::map<std::string, std::string> ReadTree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // generic_string gives forward slashes, as archive names like sub/a.txt use, so a tree
        // read from disk and one built from an archive listing compare as equal maps; a stray
        // temporary file shows up as an extra key.
        const std::string name = item.path().lexically_relative(root).generic_string();
        tree[name] = item.is_directory() ? "<dir>" : ReadFile(item.path());
    }
    return tree;
}

int Shell(const std::string& command) {
    // Runs the command under the C.UTF-8 locale with all output thrown away, so callers see only
    // std::system's status, which is 0 when the tool ended well.
    return std::system(("LC_ALL=C.UTF-8 " + command + " >/dev/null 2>&1").c_str());
}

// The first local entry's data offset (after the local header).
size_t FirstDataOffset(const std::string& zip) {
    const auto u16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    // A ZIP local header is 30 fixed bytes followed by the name and the extra field, whose lengths
    // sit little-endian at offsets 26 and 28; a 10-byte name with an 11-byte extra field puts the
    // data at 51. Only the entry at the very start of the string is measured.
    return 30 + u16(26) + u16(28);
}

// The process locale for one scope.
class ProcessLocale {
  public:
    // The current locale's name is copied into a string at once, since the text setlocale returns
    // may be overwritten by the next call; an unknown locale throws, so no test runs under the
    // wrong one.
    explicit ProcessLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        if (!std::setlocale(LC_ALL, name))
            throw std::runtime_error("no locale " + std::string(name));
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, old_.c_str()); }

  private:
    std::string old_;
};

// One entry for WriteRawZip: a regular file by default, or a link when type is AE_IFLNK, in which
// case linkTarget is the link's target and data stays empty.
struct RawEntry {
    RawEntry(std::string name, std::string data, unsigned type = AE_IFREG,
             std::string linkTarget = "")
        : name(std::move(name)),
          data(std::move(data)),
          type(type),
          linkTarget(std::move(linkTarget)) {}
    std::string name;  // stored bytes, as they are
    std::string data;
    unsigned type;
    std::string linkTarget;
};

// Writes a ZIP with libarchive as it stands: no name checks, the name bytes
// stored without conversion (the "C" locale sets no UTF-8 flag).
void WriteRawZip(const std::string& path, const std::vector<RawEntry>& entries) {
    // Held to the end of the function, so the locale comes back even when the ASSERT below returns
    // early.
    ProcessLocale plain("C");
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Every raw archive uses traditional encryption with kPassword, so the code under test opens
    // it just as it opens the packed ones.
    archive_write_set_options(a, "zip:encryption=traditional");
    archive_write_set_passphrase(a, kPassword.c_str());
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const RawEntry& raw : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, raw.name.c_str());
        archive_entry_set_filetype(entry, raw.type);
        archive_entry_set_perm(entry, 0644);
        if (raw.type == AE_IFLNK) archive_entry_set_symlink(entry, raw.linkTarget.c_str());
        // The size is declared before the header goes out; a link entry's empty data declares 0,
        // and empty data is not written at all.
        archive_entry_set_size(entry, static_cast<la_int64_t>(raw.data.size()));
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        if (!raw.data.empty()) archive_write_data(a, raw.data.data(), raw.data.size());
        archive_entry_free(entry);
    }
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

// Each test gets its own temporary folder, dir_, with the source tree in src; the archives and
// output folders a test makes live beside it and are removed with it.
class ZipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(Src() / "config.ini", "[config]\r\nHomePage=abc\r\n");
        // 3003 bytes of one letter plus a short tail, so deflate shrinks it well and a read must
        // inflate it and then match it exactly.
        WriteFile(Src() / "sub" / "a.txt", std::string(3000, 'a') + "end");
        // These four bytes are not valid UTF-8, and every read below must return them unchanged.
        WriteFile(Src() / kChinese, "\xD6\xD0\xCE\xC4");
        WriteFile(Src() / "sub" / "run.sh", "#!/bin/sh\n");
        fs::permissions(Src() / "sub" / "run.sh", fs::perms(0777));  // group/other write: dropped
    }

    fs::path Src() const { return dir_.Path() / "src"; }

    // The source tree packed with the real tools: "zip" (traditional) or "7z" (AES-256).
    std::string Pack(const std::string& tool, const std::string& extra = "") {
        // Pack("zip", "-0") writes dir_/zip-stored.zip and Pack("7z") writes dir_/7z.zip; any
        // extra option gives the -stored name.
        const std::string archive = dir_ / (tool + (extra.empty() ? "" : "-stored") + ".zip");
        // Both tools run inside src and pack ".", so the stored names are relative, such as
        // config.ini and sub/a.txt, matching ReadTree's keys.
        const std::string command = tool == "zip"
                                        ? "cd " + Src().string() + " && zip -q -r " + extra +
                                              " -P " + kPassword + " " + archive + " ."
                                        : "cd " + Src().string() + " && 7z a -p" + kPassword +
                                              " -mem=AES256 " + extra + " " + archive + " .";
        EXPECT_EQ(Shell(command), 0) << command;
        return archive;
    }

    std::map<std::string, std::string> SourceTree() const { return ReadTree(Src()); }

    test::TempDir dir_;
};

TEST_F(ZipTest, ReadsTraditionalAndAesArchives) {
    for (const std::string tool : {"zip", "7z"}) {
        SCOPED_TRACE(tool);
        Archive archive(Pack(tool), kPassword);

        std::map<std::string, std::string> listed;
        for (const EntryInfo& info : archive.List()) {
            std::string content;
            if (!info.isDirectory) {
                EXPECT_TRUE(archive.ReadMember(info.name, content)) << info.name;
                // The size given in the listing must equal the number of bytes the read returned.
                EXPECT_EQ(info.size, content.size());
            }
            // Folders are listed with a trailing slash, as "sub/"; that is cut to "sub" to match
            // ReadTree, where a folder's value is <dir>.
            listed[info.isDirectory ? info.name.substr(0, info.name.size() - 1) : info.name] =
                info.isDirectory ? "<dir>" : content;
        }
        EXPECT_EQ(listed, SourceTree());
        EXPECT_EQ(archive.ReadMemberOrThrow("config.ini"), "[config]\r\nHomePage=abc\r\n");
    }
}

TEST_F(ZipTest, NamesWithoutUtf8FlagAreGbkInEveryLocale) {
    const std::string utf8Name = "\xE9\x85\x8D\xE7\xBD\xAE/" + kChinese;  // "配置/中文.txt"
    const std::string path = dir_ / "gbk.zip";
    // The first entry holds the GBK bytes of a name with a folder part, the second the UTF-8 bytes
    // of kChinese; neither is flagged, so the reader must tell the two encodings apart by itself.
    WriteRawZip(path, {{Utf8ToGbk(utf8Name), "gbk named"}, {kChinese, "utf-8 named"}});
    const std::string bytes = ReadFile(path);
    ASSERT_NE(bytes.find(Utf8ToGbk(utf8Name)), std::string::npos);
    // The flag field starts at offset 6 of the first local header and is little-endian, so bit 11
    // is bit 3 of byte 7, the mask 0x08.
    ASSERT_EQ(bytes[7] & 0x08, 0);  // no UTF-8 flag (bit 11 of the general purpose flags)
    const std::string utf8Zip = Pack("7z");

    // Run under both locales: the names read back must not depend on the process locale, either in
    // the raw archive or in the one 7z made.
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ProcessLocale scoped(locale);
        Archive archive(path, kPassword);
        ASSERT_EQ(archive.List().size(), 2u);
        EXPECT_EQ(archive.List()[0].name, utf8Name);
        EXPECT_EQ(archive.List()[1].name, kChinese);  // unflagged, but valid UTF-8
        EXPECT_EQ(archive.ReadMemberOrThrow(utf8Name), "gbk named");
        EXPECT_EQ(Archive(utf8Zip, kPassword).ReadMemberOrThrow(kChinese), "\xD6\xD0\xCE\xC4");
    }
}

TEST_F(ZipTest, BadFilesThrowNamingTheFile) {
    WriteFile(dir_.Path() / "page.zip", "<html><body>Not Found</body></html>");
    WriteFile(dir_.Path() / "empty.zip", "");
    // A missing file, a web page saved under a .zip name and an empty file must each fail to open.
    for (const std::string name : {"missing.zip", "page.zip", "empty.zip"}) {
        SCOPED_TRACE(name);
        try {
            Archive archive(dir_ / name, kPassword);
            ADD_FAILURE() << "opened";
        } catch (const ZipError& e) {
            // The message must contain the path as it was given, dir_/name.
            EXPECT_NE(std::string(e.what()).find(dir_ / name), std::string::npos) << e.what();
        }
        EXPECT_THROW(ExtractAll(dir_ / name, kPassword, dir_ / "out"), ZipError);
        // Refused before anything is made: not even the output folder exists.
        EXPECT_FALSE(fs::exists(dir_.Path() / "out"));
    }
}

TEST_F(ZipTest, WrongPasswordAndMissingMember) {
    for (const std::string tool : {"zip", "7z"}) {
        SCOPED_TRACE(tool);
        const std::string path = Pack(tool);
        Archive wrong(path, "plumvinf");
        // Starts non-empty; once the missing member has been asked for, it must be empty, whatever
        // the failed reads left in it.
        std::string out = "stale";
        EXPECT_FALSE(wrong.ReadMember("config.ini", out));
        try {
            wrong.ReadMemberOrThrow("config.ini");
            ADD_FAILURE() << "read with a wrong password";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find("config.ini"), std::string::npos) << e.what();
        }
        // Extraction with the wrong password must fail before the output folder is created.
        EXPECT_THROW(ExtractAll(path, "plumvinf", dir_ / "out"), ZipError);
        EXPECT_FALSE(fs::exists(dir_.Path() / "out"));

        Archive right(path, kPassword);
        EXPECT_FALSE(right.ReadMember("nothere.ini", out));
        EXPECT_EQ(out, "");
        try {
            right.ReadMemberOrThrow("nothere.ini");
            ADD_FAILURE() << "read a missing member";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find("nothere.ini"), std::string::npos) << e.what();
        }
    }
}

// A member that unpacks to far more than its compressed size is read only up
// to the caller's limit, then refused by name.
TEST_F(ZipTest, MemberPastTheReadLimitIsRefused) {
    const std::string path = dir_ / "bomb.zip";
    // Eight MiB of zero bytes deflate to well under 64 KiB, which the next line checks, so a small
    // archive holds a large member.
    WriteArchive(path, kPassword, {{"config.ini", std::string(8 << 20, '\0')}});
    ASSERT_LT(fs::file_size(path), 64u * 1024);
    Archive archive(path, kPassword);
    std::string out;
    // The third argument caps the unpacked bytes at 1 MiB, 1048576, which is the number the error
    // message below quotes.
    EXPECT_FALSE(archive.ReadMember("config.ini", out, 1 << 20));
    // Bytes read before the cap was reached may remain in out, but never more than the cap.
    EXPECT_LE(out.size(), 1u << 20);
    try {
        archive.ReadMemberOrThrow("config.ini", 1 << 20);
        ADD_FAILURE() << "read past the limit";
    } catch (const ZipError& e) {
        EXPECT_NE(std::string(e.what()).find("unpacks to more than 1048576 bytes"),
                  std::string::npos)
            << e.what();
    }
    // A member of exactly 8 << 20 bytes reads in full with the limit set to that size, so the
    // limit allows sizes equal to it.
    EXPECT_EQ(archive.ReadMemberOrThrow("config.ini", 8 << 20).size(), 8u << 20);  // at the limit
}

TEST_F(ZipTest, TamperedDataIsDetectedAndNothingExtracted) {
    // The tree is replaced by one file, so big.txt is the first and only entry and FirstDataOffset
    // lands on its data.
    fs::remove_all(Src());
    std::string big;
    // Numbers such as 0, 919 and 838 (i times 7919, last three digits) add up to several
    // kilobytes, so offset 200 falls inside the data.
    for (int i = 0; i < 2000; ++i) big += std::to_string(i * 7919 % 1000) + ",";
    WriteFile(Src() / "big.txt", big);
    // Stored AES (only the authentication code can notice) and stored traditional (the CRC).
    for (const auto& [tool, store] :
         std::vector<std::pair<std::string, std::string>>{{"7z", "-mx=0"}, {"zip", "-0"}}) {
        SCOPED_TRACE(tool);
        const std::string path = Pack(tool, store);
        std::string bytes = ReadFile(path);
        bytes[FirstDataOffset(bytes) + 200] ^= 0x01;
        WriteFile(path, bytes);

        Archive archive(path, kPassword);
        std::string out;
        EXPECT_FALSE(archive.ReadMember("big.txt", out));
        EXPECT_THROW(archive.ReadMemberOrThrow("big.txt"), ZipError);
        EXPECT_THROW(ExtractAll(path, kPassword, dir_ / "out"), ZipError);
        // All three ways of reading refuse, and the refusal leaves no output folder.
        EXPECT_FALSE(fs::exists(dir_.Path() / "out"));
    }
}

TEST_F(ZipTest, ExtractAllReplacesFilesAndCreatesFolders) {
    for (const std::string tool : {"zip", "7z"}) {
        SCOPED_TRACE(tool);
        const std::string path = Pack(tool);
        const fs::path out = dir_.Path() / ("out-" + tool);
        WriteFile(out / "sub" / "a.txt", "old");
        // Read-only, so replacing the old file must not depend on write permission on it; the new
        // copy ends with mode 0644.
        fs::permissions(out / "sub" / "a.txt", fs::perms(0444));
        // A file the package does not hold, which extraction must leave alone.
        WriteFile(out / "keep.txt", "not in the package");

        std::vector<std::string> names;
        ExtractAll(path, kPassword, out.string(),
                   [&](const std::string& name, size_t index, size_t count) {
                       // Indexes run from 0 in call order: the callback gets each file once, with
                       // its position and the total.
                       EXPECT_EQ(index, names.size());
                       EXPECT_EQ(count, 4u);  // files only
                       names.push_back(name);
                   });

        auto expected = SourceTree();
        expected["keep.txt"] = "not in the package";
        EXPECT_EQ(ReadTree(out), expected);  // no temporary file left either
        // Sorted, so the check holds whatever order each tool stored the files in.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names,
                  (std::vector<std::string>{"config.ini", "sub/a.txt", "sub/run.sh", kChinese}));
        EXPECT_EQ(fs::status(out / "sub" / "run.sh").permissions(), fs::perms(0755));
        EXPECT_EQ(fs::status(out / "sub" / "a.txt").permissions(), fs::perms(0644));
    }
}

// The last entry's data is checked only at the very end of the archive; until
// then the earlier files are written, yet none may replace anything.
TEST_F(ZipTest, TamperedLastEntryReplacesNothingAndLeavesNothingBehind) {
    fs::remove_all(Src());
    WriteFile(Src() / "a.txt", "new a");
    WriteFile(Src() / "new" / "deep" / "b.txt", "new b");
    std::string noise;
    // 20000 short numbers make tens of kilobytes, so 100 bytes before the central directory are
    // still inside this entry's stored data.
    for (int i = 0; i < 20000; ++i) noise += std::to_string(i * 7919 % 1000) + ",";
    WriteFile(Src() / "z-last.dat", noise);
    // Listed in this order so that z-last.dat is packed last, which the listing check below
    // confirms.
    const std::string files = "a.txt new/deep/b.txt z-last.dat";
    for (const std::string tool : {"zip", "7z"}) {
        SCOPED_TRACE(tool);
        const std::string path = dir_ / (tool + "-last.zip");
        // -0 and -mx=0 store without compression, so the flipped byte is not first caught as bad
        // deflate data; only the entry's own check can catch it.
        ASSERT_EQ(Shell("cd " + Src().string() +
                        (tool == "zip" ? " && zip -q -0 -P " + kPassword + " "
                                       : " && 7z a -mx=0 -mem=AES256 -p" + kPassword + " ") +
                        path + " " + files),
                  0);
        ASSERT_EQ(Archive(path, kPassword).List().back().name, "z-last.dat");
        // A byte a little before the central directory: inside the last entry's data.
        std::string bytes = ReadFile(path);
        // The end-of-central-directory record, found by its signature searching from the end of
        // the file.
        const size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
        ASSERT_NE(eocd, std::string::npos);
        uint32_t centralDirectory = 0;
        // Offset 16 of that record holds the central directory's start as four bytes,
        // little-endian; read from byte 19 down, the bytes 10 27 01 00 give 0x00012710, which is
        // 75536.
        for (int i = 3; i >= 0; --i) {
            centralDirectory =
                centralDirectory << 8 | static_cast<unsigned char>(bytes[eocd + 16 + i]);
        }
        bytes[centralDirectory - 100] ^= 0x01;
        WriteFile(path, bytes);

        const fs::path out = dir_.Path() / ("out-" + tool);
        // An existing target with a read-only a.txt and an old z-last.dat, snapshotted so the
        // refusal can be checked to change nothing.
        WriteFile(out / "a.txt", "old a");
        fs::permissions(out / "a.txt", fs::perms(0444));
        WriteFile(out / "z-last.dat", "old last");
        const auto before = ReadTree(out);
        std::vector<std::string> called;
        try {
            // The callback records each file written before the last entry's check fails.
            ExtractAll(path, kPassword, out.string(),
                       [&](const std::string& name, size_t, size_t) { called.push_back(name); });
            ADD_FAILURE() << "extracted a tampered package";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find("z-last.dat"), std::string::npos) << e.what();
        }
        EXPECT_EQ(called.size(), 3u);      // the earlier files were written before the end
        EXPECT_EQ(ReadTree(out), before);  // no temporary file, no "new/deep" either
        // The old a.txt keeps its read-only mode as well as its content.
        EXPECT_EQ(fs::status(out / "a.txt").permissions(), fs::perms(0444));
    }
}

TEST_F(ZipTest, EntriesLeavingTheFolderRefuseThePackage) {
    // Parent steps, an absolute path, drive-letter forms and backslash separators: each of these
    // names must refuse the whole package.
    const std::vector<std::string> unsafe = {"../evil",          "/kelbo-evil", "sub/../../evil",
                                             "C:/evil",          "c:evil",      "..\\evil",
                                             "sub\\..\\..\\evil"};
    int n = 0;
    for (const std::string& name : unsafe) {
        SCOPED_TRACE(name);
        const std::string path = dir_ / ("slip" + std::to_string(n++) + ".zip");
        // A good entry comes first, so the refusal must also cover what came before the bad name.
        WriteRawZip(path, {{"good.txt", "fine"}, {name, "evil"}});
        // The output is two levels down, so a one-step escape such as ../evil would land in
        // dir_/inner; the absence of inner shows nothing was written, not even the output folder.
        EXPECT_THROW(ExtractAll(path, kPassword, dir_ / "inner/out"), ZipError);
        EXPECT_FALSE(fs::exists(dir_.Path() / "inner"));
    }
    // Written under its absolute name, that entry would have landed at the root of the file
    // system.
    EXPECT_FALSE(fs::exists("/kelbo-evil"));
    EXPECT_EQ(ReadTree(dir_.Path()).count("evil"), 0u);

    const std::string link = dir_ / "link.zip";
    // A link named escape that points at dir_, then a file under it: writing escape/evil would
    // follow the link out of the output folder.
    WriteRawZip(link, {{"good.txt", "fine"},
                       {"escape", "", AE_IFLNK, dir_.Path().string()},
                       {"escape/evil", "evil"}});
    EXPECT_THROW(ExtractAll(link, kPassword, dir_ / "inner/out"), ZipError);
    EXPECT_FALSE(fs::exists(dir_.Path() / "inner"));

    // A file that is also a folder of a later entry could only fail while renaming.
    const std::string clash = dir_ / "clash.zip";
    WriteRawZip(clash, {{"good.txt", "fine"}, {"sub", "file"}, {"sub/a.txt", "in folder"}});
    EXPECT_THROW(ExtractAll(clash, kPassword, dir_ / "inner/out"), ZipError);
    EXPECT_FALSE(fs::exists(dir_.Path() / "inner"));
}

TEST_F(ZipTest, FailedWriteLeavesNoTemporaryFile) {
    const std::string path = Pack("7z");
    const fs::path out = dir_.Path() / "out";
    // A non-empty folder stands where sub/a.txt must go, so writing that file fails part way
    // through extraction.
    fs::create_directories(out / "sub" / "a.txt" / "in-the-way");

    EXPECT_THROW(ExtractAll(path, kPassword, out.string()), ZipError);

    // Names containing .kelbo- are taken as staged temporary files; none may remain after the
    // failure.
    for (const auto& item : fs::recursive_directory_iterator(out)) {
        EXPECT_EQ(item.path().filename().string().find(".kelbo-"), std::string::npos)
            << item.path();
    }
}

// An archive fed as a download hands it over: pieces of uneven sizes.
void FeedInPieces(StreamingExtraction& stream, const std::string& bytes) {
    size_t at = 0;
    // Sizes go 1, 8, 57, 400, 2801, 19608, 17191 and on, each being the last times 7 modulo 20011,
    // plus 1, so never above 20011; the last piece is cut to what remains.
    for (size_t piece = 1; at < bytes.size(); piece = piece * 7 % 20011 + 1) {
        const size_t size = std::min(piece, bytes.size() - at);
        stream.Feed(bytes.data() + at, size);
        at += size;
    }
}

// Unpacked while it arrives, an archive ends as ExtractAll leaves it, whoever
// made it, and what was read on the way is what goes in place.
TEST_F(ZipTest, StreamingExtractionEndsAsExtractAllDoes) {
    struct Case {
        std::string name;
        std::function<std::string()> pack;
    };
    // Packs the source with this library's writer in the given encryption, under the given name in
    // dir_.
    const auto ours = [&](Encryption method, const std::string& name) {
        const std::string path = dir_ / name;
        WriteArchive(path, kPassword, EntriesFromFolder(Src().string()), method);
        return path;
    };
    // Five producers: the library's writer with AES-256 and with ZipCrypto, zip deflated and
    // stored, and 7z.
    const std::vector<Case> cases = {
        {"ours-aes", [&] { return ours(Encryption::Aes256, "ours-aes.zip"); }},
        {"ours-zipcrypto", [&] { return ours(Encryption::ZipCrypto, "ours-zc.zip"); }},
        {"zip", [&] { return Pack("zip"); }},
        {"zip-stored", [&] { return Pack("zip", "-0"); }},
        {"7z", [&] { return Pack("7z"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.pack();
        const std::string bytes = ReadFile(path);
        const fs::path expectedOut = dir_.Path() / ("expected-" + c.name);
        // The reference result: ExtractAll over the same old a.txt, into a folder of its own.
        WriteFile(expectedOut / "sub" / "a.txt", "old");
        ExtractAll(path, kPassword, expectedOut.string());

        const fs::path out = dir_.Path() / ("out-" + c.name);
        WriteFile(out / "sub" / "a.txt", "old");
        // Read-only, as in the ExtractAll test, so streaming must also replace a file it cannot
        // write.
        fs::permissions(out / "sub" / "a.txt", fs::perms(0444));
        std::vector<std::string> names;
        // The stream gets the file's path as well as its fed bytes, so Finish can weigh what it
        // read against the complete file.
        StreamingExtraction stream(path, kPassword, out.string());
        FeedInPieces(stream, bytes);
        EXPECT_EQ(ReadFile(out / "sub" / "a.txt"), "old");  // nothing in place before the end
        stream.Finish([&](const std::string& name, size_t index, size_t count) {
            EXPECT_EQ(index, names.size());
            EXPECT_EQ(count, 4u);
            names.push_back(name);
        });

        // True shows that the data staged while feeding is what went in place.
        EXPECT_TRUE(stream.UsedStream());
        EXPECT_EQ(ReadTree(out), ReadTree(expectedOut));
        EXPECT_EQ(names.size(), 4u);
        // The local headers hold no permissions; the central directory's count.
        EXPECT_EQ(fs::status(out / "sub" / "run.sh").permissions(), fs::perms(0755));
        EXPECT_EQ(fs::status(out / "sub" / "a.txt").permissions(), fs::perms(0644));
    }
}

// What the stream read is used only when the central directory says the same;
// otherwise the file decides, refusals and all.
TEST_F(ZipTest, StreamingExtractionDefersToTheCompleteFile) {
    const std::string path = dir_ / "ours.zip";
    WriteArchive(path, kPassword, EntriesFromFolder(Src().string()));
    const std::string good = ReadFile(path);

    {  // Another archive in front: the stream sees the first, the file's
       // central directory the second. The two listings disagree: refused
       // both ways, nothing written.
        const std::string other = dir_ / "other.zip";
        WriteArchive(other, kPassword, {{"hidden.txt", "from the first archive"}});
        // Another archive sits in front of the good one: a front-to-back reader meets hidden.txt
        // first, while the central directory at the end lists only the good archive's entries.
        const std::string bytes = ReadFile(other) + good;
        WriteFile(path, bytes);
        const fs::path expectedOut = dir_.Path() / "expected";
        EXPECT_THROW(ExtractAll(path, kPassword, expectedOut.string()), ZipError);
        EXPECT_FALSE(fs::exists(expectedOut));
        const fs::path out = dir_.Path() / "concatenated";
        StreamingExtraction stream(path, kPassword, out.string());
        FeedInPieces(stream, bytes);
        EXPECT_THROW(stream.Finish(), ZipError);
        EXPECT_FALSE(stream.UsedStream());
        EXPECT_FALSE(fs::exists(out / "hidden.txt"));
    }
    {  // Damaged data: refused, the folder as before.
        std::string bytes = good;
        // Flips bit 0 of the 21st data byte of the first entry, inside the first file the stream
        // stages.
        bytes[FirstDataOffset(bytes) + 20] ^= 0x01;
        WriteFile(path, bytes);
        const fs::path out = dir_.Path() / "damaged";
        WriteFile(out / "config.ini", "old");
        const auto before = ReadTree(out);
        StreamingExtraction stream(path, kPassword, out.string());
        FeedInPieces(stream, bytes);
        EXPECT_THROW(stream.Finish(), ZipError);
        EXPECT_EQ(ReadTree(out), before);
    }
    {  // A download that ends half way: whatever was staged goes.
        WriteFile(path, good);
        const fs::path out = dir_.Path() / "cut";
        WriteFile(out / "config.ini", "old");
        const auto before = ReadTree(out);
        {
            StreamingExtraction stream(path, kPassword, out.string());
            // The stream goes out of scope with a quarter of the archive never fed and Finish
            // never called.
            FeedInPieces(stream, good.substr(0, good.size() * 3 / 4));
        }
        EXPECT_EQ(ReadTree(out), before);
    }
}

// Reads every entry of the archive front to back, as the installer's stream does.
std::map<std::string, std::string> ReadFrontToBack(const std::string& bytes,
                                                   const std::string& password,
                                                   InflateEngine engine = InflateEngine::Fastest,
                                                   size_t pieceBytes = 777) {
    std::string_view rest = bytes;
    // The source hands out the next slice of at most pieceBytes and shortens rest; an empty view
    // means the bytes are used up.
    LocalEntryReader reader(
        [&] {
            const std::string_view piece = rest.substr(0, pieceBytes);
            rest.remove_prefix(piece.size());
            return piece;
        },
        password, engine);
    std::map<std::string, std::string> files;
    // Next yields one entry at a time until none is left; each entry's data is drained through
    // ReadData, piece by piece, into the string kept under its name.
    while (std::optional<LocalEntry> entry = reader.Next()) {
        std::string& data = files[entry->name];
        reader.ReadData([&](const char* piece, size_t size) { data.append(piece, size); });
    }
    return files;
}

// Two entries for one file would share the old copy kept aside: a failed
// commit could then lose it. Such a package is refused before anything moves.
TEST_F(ZipTest, AFileNamedTwiceRefusesThePackageAndKeepsTheOldFile) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a.txt", "a.txt"}, {"a.txt", "./a.txt"}, {"sub/b.txt", "sub//b.txt"}};
    int n = 0;
    for (const auto& [first, second] : names) {
        SCOPED_TRACE(first + " / " + second);
        const std::string path = dir_ / ("twice" + std::to_string(n) + ".zip");
        // A different file sits between the two, so the second name does not directly follow the
        // first.
        WriteRawZip(path, {{first, "one"}, {"other.txt", "other"}, {second, "two"}});
        const fs::path out = dir_.Path() / ("out-twice" + std::to_string(n++));
        WriteFile(out / "a.txt", "old a");
        WriteFile(out / "sub" / "b.txt", "old b");
        const auto before = ReadTree(out);
        EXPECT_THROW(ExtractAll(path, kPassword, out.string()), ZipError);
        EXPECT_EQ(ReadTree(out), before);

        // The same archive taken through the streaming path must refuse too and leave both old
        // files as they were.
        StreamingExtraction stream(path, kPassword, out.string());
        FeedInPieces(stream, ReadFile(path));
        EXPECT_THROW(stream.Finish(), ZipError);
        EXPECT_EQ(ReadTree(out), before);
    }
}

// The version record is written by the updater: a package that ships a file
// of the same name loses to it, whichever way it was unpacked.
TEST_F(ZipTest, TheRecordReplacesThePackagesOwnFileOfThatName) {
    const std::string path = dir_ / "with-record.zip";
    // The package ships its own Beta.ini beside app.txt.
    WriteRawZip(path, {{"Beta.ini", "from the package"}, {"app.txt", "new app"}});
    // The record the caller adds, passed to Finish or ExtractAll after an empty progress callback.
    const std::vector<NewEntry> record = {{"Beta.ini", "the record"}};
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole file");
        const fs::path out = dir_.Path() / (streamed ? "out-streamed" : "out-whole");
        WriteFile(out / "Beta.ini", "old record");
        if (streamed) {
            StreamingExtraction stream(path, kPassword, out.string());
            FeedInPieces(stream, ReadFile(path));
            stream.Finish({}, record);
        } else {
            ExtractAll(path, kPassword, out.string(), {}, record);
        }
        // Exactly two files: the record's Beta.ini wins, app.txt arrives, and nothing else is left
        // behind.
        EXPECT_EQ(ReadTree(out), (std::map<std::string, std::string>{{"Beta.ini", "the record"},
                                                                     {"app.txt", "new app"}}));
    }
}

// What the stream reads goes in place without a second look at the data, so
// the reader itself must catch damage and a wrong password, in every format.
TEST_F(ZipTest, FrontToBackReaderChecksEveryEntry) {
    // Built at once by lambdas called in place: the library's writer in both encryptions, then the
    // zip and 7z tools.
    const std::vector<std::pair<std::string, std::string>> archives = {
        {"aes",
         [&] {
             const std::string path = dir_ / "ours-aes.zip";
             WriteArchive(path, kPassword, EntriesFromFolder(Src().string()));
             return path;
         }()},
        {"zipcrypto",
         [&] {
             const std::string path = dir_ / "ours-zc.zip";
             WriteArchive(path, kPassword, EntriesFromFolder(Src().string()),
                          Encryption::ZipCrypto);
             return path;
         }()},
        {"zip", Pack("zip")},
        {"7z", Pack("7z")},
    };
    for (const auto& [name, path] : archives) {
        for (const InflateEngine engine : {InflateEngine::Fastest, InflateEngine::Zlib}) {
            SCOPED_TRACE(name + (engine == InflateEngine::Zlib ? " zlib" : " fastest"));
            const std::string good = ReadFile(path);
            // Pieces of one byte too: the fast inflater reads ahead of the
            // deflate data's end, into whatever follows.
            for (const size_t pieceBytes : {777, 1}) {
                const auto files = ReadFrontToBack(good, kPassword, engine, pieceBytes);
                EXPECT_EQ(files.at("sub/a.txt"), std::string(3000, 'a') + "end");
                EXPECT_EQ(files.at(kChinese), "\xD6\xD0\xCE\xC4");
            }

            // A wrong password must be refused by the reader itself, for each format and each
            // inflater.
            EXPECT_THROW(ReadFrontToBack(good, "wrong", engine), ZipError);
            const size_t data = FirstDataOffset(good);
            // The archive cut ten bytes into the first entry's data must throw, not end as if it
            // were complete.
            EXPECT_THROW(ReadFrontToBack(good.substr(0, data + 10), kPassword, engine), ZipError);
            // Each of the first entry's leading bytes, flipped in turn, is caught
            // (a flip in the last byte's unused bits would change nothing).
            for (size_t at = data; at < data + 24; ++at) {
                std::string bad = good;
                // XOR with 0x20 flips bit 5, once in each of the 24 bytes after the first entry's
                // data start, one byte per run.
                bad[at] ^= 0x20;
                EXPECT_THROW(ReadFrontToBack(bad, kPassword, engine), ZipError) << "byte " << at;
            }
        }
    }
}

// Both inflaters give the same bytes for entries of many deflate blocks and
// output pieces, and refuse damaged deflate data with a reason.
TEST_F(ZipTest, BothInflatersAgreeAndRefuseDamagedData) {
    std::string big;  // text that deflates to about half, over several blocks
    // A fixed seed makes the same text on every run: lines of "line" and a number below 100000,
    // until the text reaches 700000 bytes.
    std::mt19937 random(7);
    while (big.size() < 700000) big += "line " + std::to_string(random() % 100000) + "\n";
    WriteFile(Src() / "big.txt", big);
    const auto ours = [&](Encryption method) {
        const std::string path = dir_ / "ours.zip";
        WriteArchive(path, kPassword, EntriesFromFolder(Src().string()), method);
        return ReadFile(path);
    };
    const std::string plainPath = dir_ / "plain.zip";  // no encryption: the deflate data as it is
    // big.txt is named first on the command line, so FirstDataOffset below points at its deflate
    // data.
    ASSERT_EQ(Shell("cd " + Src().string() + " && zip -q -r " + plainPath + " big.txt sub"), 0);
    const std::string plain = ReadFile(plainPath);
    const std::vector<std::pair<std::string, std::string>> archives = {
        {"aes", ours(Encryption::Aes256)},
        {"zipcrypto", ours(Encryption::ZipCrypto)},
        {"plain", plain},
    };
    for (const auto& [name, bytes] : archives) {
        SCOPED_TRACE(name);
        // The plain archive is read with an empty password.
        const std::string password = name == "plain" ? "" : kPassword;
        // Pieces of 64 KiB, of 4093 bytes (not a power of two) and of one byte: the two inflaters
        // must agree at every split.
        for (const size_t pieceBytes : {65536, 4093, 1}) {
            EXPECT_EQ(ReadFrontToBack(bytes, password, InflateEngine::Fastest, pieceBytes),
                      ReadFrontToBack(bytes, password, InflateEngine::Zlib, pieceBytes));
        }
        // The default engine must also give big.txt back whole.
        EXPECT_EQ(ReadFrontToBack(bytes, password).at("big.txt"), big);
    }

    const size_t data = FirstDataOffset(plain);
    const std::vector<std::pair<std::string, std::string>> damaged = {
        // Block type 3 does not exist.
        {"block type",
         plain.substr(0, data) + static_cast<char>(plain[data] | 0x06) + plain.substr(data + 1)},
        {"cut short", plain.substr(0, data + 1000)},
        {"garbage", plain.substr(0, data) + std::string(5000, '\xff') + plain.substr(data + 5000)},
    };
    for (const auto& [damage, bytes] : damaged) {
        for (const InflateEngine engine : {InflateEngine::Fastest, InflateEngine::Zlib}) {
            SCOPED_TRACE(damage + (engine == InflateEngine::Zlib ? " zlib" : " fastest"));
            try {
                ReadFrontToBack(bytes, "", engine);
                ADD_FAILURE() << "read";
            } catch (const ZipError& e) {
                // Every refusal, from either inflater, names the entry, big.txt.
                EXPECT_NE(std::string(e.what()).find("big.txt"), std::string::npos) << e.what();
            }
        }
    }
}

TEST_F(ZipTest, WrittenArchivesReadBackHereAndInOtherTools) {
    const std::vector<NewEntry> entries = EntriesFromFolder(Src().string());
    std::vector<std::string> names;
    for (const NewEntry& entry : entries) names.push_back(entry.name);
    // Folders come with a trailing slash, and the order matches the byte order of the names: the
    // Chinese name's first byte, 0xE4, sorts after every ASCII letter.
    EXPECT_EQ(names, (std::vector<std::string>{"config.ini", "sub/", "sub/a.txt", "sub/run.sh",
                                               kChinese}));

    for (const Encryption method : {Encryption::Aes256, Encryption::ZipCrypto}) {
        const bool aes = method == Encryption::Aes256;
        SCOPED_TRACE(aes ? "AES" : "ZipCrypto");
        const std::string path = dir_ / "st.dat";
        // A file already stands at the target, and WriteArchive must replace it.
        WriteFile(path, "previous");
        WriteArchive(path, kPassword, entries, method);

        EXPECT_EQ(Archive(path, kPassword).ReadMemberOrThrow(kChinese), "\xD6\xD0\xCE\xC4");
        const std::string ours = dir_ / (aes ? "ours-aes" : "ours-zc");
        ExtractAll(path, kPassword, ours);
        EXPECT_EQ(ReadTree(ours), SourceTree());

        const std::string by7z = dir_ / (aes ? "7z-aes" : "7z-zc");
        // 7z reads both encryptions this library writes and must extract the same tree.
        EXPECT_EQ(Shell("7z x -p" + kPassword + " -o" + by7z + " " + path), 0);
        EXPECT_EQ(ReadTree(by7z), SourceTree());
        if (!aes) {  // Info-ZIP's unzip knows no AES
            const std::string byUnzip = dir_ / "unzip-zc";
            EXPECT_EQ(Shell("unzip -q -P " + kPassword + " " + path + " -d " + byUnzip), 0);
            EXPECT_EQ(ReadTree(byUnzip), SourceTree());
        }
    }
    // No file named st.dat. plus a suffix may remain beside the archive after either write.
    for (const auto& item : fs::directory_iterator(dir_.Path())) {
        EXPECT_EQ(item.path().filename().string().find("st.dat."), std::string::npos);
    }
}

TEST_F(ZipTest, WriteArchiveRefusesUnsafeInputAndKeepsTheOldFile) {
    const std::string path = dir_ / "st.dat";
    WriteFile(path, "previous");
    // A name with a parent step and an empty password each throw, and the previous file stays as
    // it was.
    EXPECT_THROW(WriteArchive(path, kPassword, {{"../evil", "x"}}), ZipError);
    EXPECT_THROW(WriteArchive(path, "", {{"config.ini", "x"}}), ZipError);
    EXPECT_EQ(ReadFile(path), "previous");
    EXPECT_THROW(EntriesFromFolder(dir_ / "nowhere"), ZipError);
}

}  // namespace
}  // namespace kelbo::zip
