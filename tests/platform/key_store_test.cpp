/*
 * Tests a key store that keeps registry-style keys and values under numbered root keys in one text
 * file. Each test points a store at a file in a temporary folder and checks the results through
 * later reads, often by a second store on the same file. Key and value names match without regard
 * to case, and "/" and "\\" both separate the parts of a key path. When a file is damaged, or its
 * folder refuses a write, a call returns an error code and the file keeps its earlier bytes.
 */
#include "platform/key_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/fixtures.h"

using namespace kestrune;

namespace {

// Builds a value of the given type from s plus one terminating zero byte, so an 8-character string
// comes back as 9 bytes.
KeyValue text_value(const std::string& s, uint32_t type = reg_type::String) {
    KeyValue v;
    v.type = type;
    v.data.assign(s.begin(), s.end());
    v.data.push_back(0);
    return v;
}

// Reads the file's exact bytes, so a test can show that a refused write left it unchanged.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

TEST(KeyStore, KeysAndValuesSurviveInTheFileAndMatchWithoutCase) {
    ktest::TempDir dir;
    const std::string file = dir.file("sub/keys.txt");  // the folder is made on the first write
    {
        // The store is scoped so it is destroyed before the second store opens the file; that
        // store can only find the data in the file, not in this object.
        KeyStore s(file);
        EXPECT_FALSE(s.key_exists(root_key::ClassesRoot, "zk3_ext"));
        EXPECT_EQ(s.create_key(root_key::ClassesRoot, "zk3_ext\\shell\\open"), reg_result::Success);
        // Names with blanks, "%" and line breaks round-trip through the file.
        KeyValue odd = text_value("a b%c\r\nd");
        EXPECT_EQ(s.set_value(root_key::ClassesRoot, "zk3_ext\\shell\\open", "my value", odd), reg_result::Success);
        KeyValue bin;
        bin.type = reg_type::Binary;
        bin.data = {0, 1, 0xFF};
        // The key path is written here with "/" and read later with "\\"; both name the same key.
        EXPECT_EQ(s.set_value(root_key::LocalMachine, "SOFTWARE/Classes/x", "", bin), reg_result::Success);
        // An empty binary value is stored and later read back with no data bytes, which is not the
        // same as a missing value.
        KeyValue empty;
        empty.type = reg_type::Binary;
        EXPECT_EQ(s.set_value(root_key::LocalMachine, "SOFTWARE\\Classes\\x", "empty", empty), reg_result::Success);
    }
    KeyStore again(file);  // a second store on the same file sees everything
    EXPECT_TRUE(again.key_exists(root_key::ClassesRoot, "ZK3_EXT\\Shell"));
    // The same key path under another root is a different key.
    EXPECT_FALSE(again.key_exists(root_key::LocalMachine, "zk3_ext"));
    KeyValue v;
    ASSERT_EQ(again.query_value(root_key::ClassesRoot, "zk3_ext/shell/OPEN", "MY VALUE", v), reg_result::Success);
    EXPECT_EQ(v.type, reg_type::String);
    EXPECT_EQ(std::string(v.data.begin(), v.data.end()), std::string("a b%c\r\nd\0", 9));
    ASSERT_EQ(again.query_value(root_key::LocalMachine, "SOFTWARE\\Classes\\x", "", v), reg_result::Success);
    EXPECT_EQ(v.data, (std::vector<uint8_t>{0, 1, 0xFF}));
    ASSERT_EQ(again.query_value(root_key::LocalMachine, "SOFTWARE\\Classes\\x", "empty", v), reg_result::Success);
    EXPECT_TRUE(v.data.empty());
    // A missing value in an existing key and a missing key both report FileNotFound.
    EXPECT_EQ(again.query_value(root_key::ClassesRoot, "zk3_ext", "missing", v), reg_result::FileNotFound);
    EXPECT_EQ(again.query_value(root_key::ClassesRoot, "nokey", "", v), reg_result::FileNotFound);
}

TEST(KeyStore, EnumeratesInCreationOrderAndDeletes) {
    ktest::TempDir dir;
    KeyStore s(dir.file("keys.txt"));
    // Sub-keys are made in the order b, a, c, and enumeration returns them in that order, not
    // sorted.
    for (const char* k : {"b", "a", "c"}) ASSERT_EQ(s.create_key(root_key::CurrentUser, std::string("top\\") + k), 0);
    for (const char* n : {"z", "y"}) ASSERT_EQ(s.set_value(root_key::CurrentUser, "top", n, text_value(n)), 0);
    std::vector<std::string> names;
    ASSERT_EQ(s.enum_subkeys(root_key::CurrentUser, "top", names), reg_result::Success);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
    ASSERT_EQ(s.enum_values(root_key::CurrentUser, "top", names), reg_result::Success);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "y"}));
    EXPECT_EQ(s.enum_values(root_key::CurrentUser, "nothing", names), reg_result::FileNotFound);
    EXPECT_TRUE(names.empty());

    // A key with sub-keys is not deleted; its sub-keys are.
    EXPECT_EQ(s.delete_key(root_key::CurrentUser, "top"), reg_result::AccessDenied);
    // "top\\A" removes "a" because names match without case, so the second delete finds nothing.
    EXPECT_EQ(s.delete_key(root_key::CurrentUser, "top\\A"), reg_result::Success);
    EXPECT_EQ(s.delete_key(root_key::CurrentUser, "top\\a"), reg_result::FileNotFound);
    EXPECT_EQ(s.delete_value(root_key::CurrentUser, "top", "Z"), reg_result::Success);
    EXPECT_EQ(s.delete_value(root_key::CurrentUser, "top", "z"), reg_result::FileNotFound);
    s.enum_subkeys(root_key::CurrentUser, "top", names);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
    s.enum_values(root_key::CurrentUser, "top", names);
    EXPECT_EQ(names, (std::vector<std::string>{"y"}));
}

TEST(KeyStore, UnknownRootsDamagedFilesAndUnwritableFoldersFailWithoutLosingData) {
    ktest::TempDir dir;
    KeyStore s(dir.file("keys.txt"));
    // An unknown root fails with InvalidHandle, and key_exists is false for it even with an empty
    // path.
    EXPECT_EQ(s.create_key(0x12345678u, "x"), reg_result::InvalidHandle);
    EXPECT_FALSE(s.key_exists(0x12345678u, ""));

    // A damaged file is neither read nor overwritten.
    const std::string damaged = "not a key file\n";
    { std::ofstream(dir.file("keys.txt"), std::ios::binary) << damaged; }
    // Writes against the damaged file fail with InvalidData, and the byte check shows it was not
    // rewritten.
    EXPECT_EQ(s.create_key(root_key::ClassesRoot, "x"), reg_result::InvalidData);
    EXPECT_EQ(s.set_value(root_key::ClassesRoot, "x", "", text_value("v")), reg_result::InvalidData);
    EXPECT_EQ(slurp(dir.file("keys.txt")), damaged);

    if (geteuid() != 0) {  // root may write anywhere
        ktest::TempDir locked;
        KeyStore r(locked.file("keys.txt"));
        ASSERT_EQ(r.create_key(root_key::ClassesRoot, "kept"), reg_result::Success);
        const std::string before = slurp(locked.file("keys.txt"));
        // With the folder read-only the write fails with AccessDenied; afterwards the file holds
        // its old bytes and the store does not report the new key.
        chmod(locked.path().c_str(), 0500);
        EXPECT_EQ(r.create_key(root_key::ClassesRoot, "new"), reg_result::AccessDenied);
        chmod(locked.path().c_str(), 0700);
        EXPECT_EQ(slurp(locked.file("keys.txt")), before);
        EXPECT_FALSE(r.key_exists(root_key::ClassesRoot, "new"));
    }
}

TEST(KeyStore, TheProgramStoreLivesInTheAppDataFolder) {
    // An empty path selects the default file in a Kestrune folder; the test resets to it at the
    // end so later tests use the default again.
    set_key_store_path("");
    EXPECT_NE(key_store().file_path().find("/Kestrune/Kestrune_keys.txt"), std::string::npos);
    ktest::TempDir dir;
    set_key_store_path(dir.file("k.txt"));
    EXPECT_EQ(key_store().file_path(), dir.file("k.txt"));
    set_key_store_path("");
}

TEST(KeyStore, DamagedLinesAreRefusedNotMisread) {
    // Header line that a key file must start with; each damaged body follows it.
    const std::string head = "KESTRUNE-KEYS 1\n";
    const char* bodies[] = {
        "V 80000000 :k :v 1 6",          // odd number of hex digits
        "V 80000000 :k :v 1 zz",         // not hexadecimal
        "V 80000000 :k :v%4 1 -",        // an escape cut short
        "V 80000000 :k :v%",             // an escape at the very end
        "V 80000000 :k v 1 -",           // a name without its mark
        "V 80000000 :k :v",              // no type and data
        "K 12345678 :k",                 // an unknown root
        "K 8000000g :k",                 // a root that is not a number
        "X 80000000 :k",                 // an unknown kind of line
        "K",                             // nothing after the kind
    };
    ktest::TempDir dir;
    for (const char* body : bodies) {
        { std::ofstream(dir.file("keys.txt"), std::ios::binary) << head << body << "\n"; }
        // A fresh store reads each damaged file on its own, and every read must refuse it as a
        // whole instead of returning the lines it could parse.
        KeyStore s(dir.file("keys.txt"));
        KeyValue v;
        std::vector<std::string> names;
        EXPECT_EQ(s.query_value(root_key::ClassesRoot, "k", "v", v), reg_result::InvalidData) << body;
        EXPECT_EQ(s.enum_subkeys(root_key::ClassesRoot, "", names), reg_result::InvalidData) << body;
        EXPECT_FALSE(s.key_exists(root_key::ClassesRoot, "k")) << body;
    }
    // CR LF line ends, blank lines and a later line for the same value are read.
    { std::ofstream(dir.file("keys.txt"), std::ios::binary) << "KESTRUNE-KEYS 1\r\n\r\nV 80000000 :k :v 4 01000000\r\nV 80000000 :k :v 4 02000000\r\n"; }
    KeyStore s(dir.file("keys.txt"));
    KeyValue v;
    ASSERT_EQ(s.query_value(root_key::ClassesRoot, "k", "v", v), reg_result::Success);
    // The later of the two lines wins, so the hex data 02000000 gives the bytes 2, 0, 0, 0.
    EXPECT_EQ(v.data, (std::vector<uint8_t>{2, 0, 0, 0}));
}
