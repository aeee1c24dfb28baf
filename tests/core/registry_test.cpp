/*
 * Tests cRegistry, which reads and writes typed values through a KeyStore kept in a temporary
 * file. A location is set with ClassKey, SectionKey, ValueKey and ValueType, after which Value()
 * reads or writes there; ValueEx sets the location and reads or writes in one call. A failed read
 * gives the Default value and may show a message through the scope's prompter. A failed write or
 * delete raises RuntimeError with a reg_err number and a description. The last tests check the
 * text that API_Error_Text builds under the C locale and under each parameter locale.
 */
#include "core/registry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "core/errors.h"
#include "tests/support/fixtures.h"
#include "tests/support/locale_text.h"
#include "tests/support/test_scope.h"

namespace kestrune {
namespace {

// Each test gets a fresh program scope, a temporary folder, a key store file in that folder and a
// cRegistry over the store. store and reg are declared after dir because members are built in
// declaration order.
class RegistryTest : public ::testing::Test {
protected:
    test::Program_Scope env;
    ktest::TempDir dir;
    KeyStore store{dir.file("keys.txt")};
    cRegistry reg{&store};

    // Points reg at one value: the root, the section path, the value name, and the type that
    // Value() writes with.
    void at(uint32_t root, const std::string& section, const std::string& value, uint32_t type) {
        reg.ClassKey(root);
        reg.SectionKey(section);
        reg.ValueKey(value);
        reg.ValueType(type);
    }
    // Returns the number of the RuntimeError that f throws, or 0 if f throws nothing; when
    // description is given, it receives the error text. Exceptions of any other type pass through.
    int32_t raised_number(const std::function<void()>& f, std::string* description = nullptr) {
        try {
            f();
        } catch (const RuntimeError& e) {
            if (description) *description = e.description();
            return e.number();
        }
        return 0;
    }
};

TEST_F(RegistryTest, ValuesOfEachTypeRoundTrip) {
    reg.Default(RegValue(std::string("dflt")));
    at(root_key::CurrentUser, "Software\\Kestrune", "text", reg_type::String);
    reg.Value(RegValue(std::string("plain text")));
    EXPECT_EQ(std::get<std::string>(reg.Value()), "plain text");
    EXPECT_EQ(reg.ValueType(), reg_type::String);

    at(root_key::CurrentUser, "Software\\Kestrune", "number", reg_type::Dword);
    reg.Value(RegValue(int32_t{-123456}));
    EXPECT_EQ(std::get<int32_t>(reg.Value()), -123456);
    reg.Value(RegValue(int16_t{42}));  // a 16-bit number is stored as 32 bits
    EXPECT_EQ(std::get<int32_t>(reg.Value()), 42);

    at(root_key::CurrentUser, "Software\\Kestrune", "bytes", reg_type::Binary);
    reg.Value(RegValue(std::vector<uint8_t>{1, 0, 255}));
    EXPECT_EQ(std::get<std::vector<uint8_t>>(reg.Value()), (std::vector<uint8_t>{1, 0, 255}));
    EXPECT_EQ(reg.ValueType(), reg_type::Binary);

    // ValueEx sets the whole location in one call.
    reg.ValueEx(root_key::LocalMachine, "SOFTWARE\\X", "n", reg_type::Dword, RegValue(), RegValue(int32_t{7}));
    // The read asks for String, yet the stored Dword comes back as int32_t 7, so a read follows
    // the stored type and not the type asked for.
    EXPECT_EQ(std::get<int32_t>(reg.ValueEx(root_key::LocalMachine, "SOFTWARE\\X", "n", reg_type::String, RegValue())),
              7);
}

TEST_F(RegistryTest, StoredTypesThatTheClassOnlyReads) {
    // A big-endian number and a list of strings, written straight into the store.
    KeyValue be{reg_type::DwordBigEndian, {0x12, 0x34, 0x56, 0x78}};
    // Each string ends in a zero byte, and one more zero closes the list.
    KeyValue multi{reg_type::MultiString, {'a', 0, 'b', 0, 0}};
    ASSERT_EQ(store.set_value(root_key::ClassesRoot, "k", "be", be), 0);
    ASSERT_EQ(store.set_value(root_key::ClassesRoot, "k", "multi", multi), 0);
    at(root_key::ClassesRoot, "k", "be", reg_type::String);
    // The bytes are taken most significant first, so 12 34 56 78 gives 0x12345678, and ValueType
    // then reports the stored type.
    EXPECT_EQ(std::get<int32_t>(reg.Value()), 0x12345678);
    EXPECT_EQ(reg.ValueType(), reg_type::DwordBigEndian);
    reg.ValueKey("multi");
    // The list reads back as one 4-byte std::string that keeps the inner zeros and drops only the
    // final one.
    EXPECT_EQ(std::get<std::string>(reg.Value()), std::string("a\0b\0", 4));
}

TEST_F(RegistryTest, TextWithAnEnvironmentReferenceIsStoredExpandable) {
    // The final argument 1 overwrites any value the variable already has.
    setenv("KESTRUNE_REG_TEST", "/races", 1);
    struct Case {
        const char* text;
        uint32_t stored_type;
        const char* read_back;
    } cases[] = {
        {"%KESTRUNE_REG_TEST%\\heat.zk3", reg_type::ExpandString, "/races\\heat.zk3"},
        {"100% sure", reg_type::String, "100% sure"},
        {"%%", reg_type::String, "%%"},  // the second "%" must be two characters on
        {"%NO_SUCH_KESTRUNE_VAR%", reg_type::ExpandString, "%NO_SUCH_KESTRUNE_VAR%"},
    };
    // Every case is written with type String, so the stored type shows whether the class switched
    // to ExpandString. A name between percent signs counts as a reference even when no such
    // variable is set, and such a name reads back unchanged.
    for (const auto& c : cases) {
        at(root_key::CurrentUser, "env", "v", reg_type::String);
        reg.Value(RegValue(std::string(c.text)));
        KeyValue kv;
        ASSERT_EQ(store.query_value(root_key::CurrentUser, "env", "v", kv), 0);
        EXPECT_EQ(kv.type, c.stored_type) << c.text;
        // Reading expands the reference, so /races takes the place of %KESTRUNE_REG_TEST%.
        EXPECT_EQ(std::get<std::string>(reg.Value()), c.read_back) << c.text;
    }
    // This runs only if every ASSERT above passed, because a failed ASSERT returns from the test
    // early.
    unsetenv("KESTRUNE_REG_TEST");
}

TEST_F(RegistryTest, ReadsThatFailGiveTheDefault) {
    reg.Default(RegValue(int32_t{99}));
    // A key that cannot be opened: the message, then the default.
    at(root_key::CurrentUser, "no\\such\\key", "v", reg_type::String);
    EXPECT_EQ(std::get<int32_t>(reg.Value()), 99);
    EXPECT_TRUE(env.prompter.shown("Error reading registry, "));
    // The message carries API_Error_Text's code line for 2, the code given for the key that cannot
    // be opened.
    EXPECT_TRUE(env.prompter.shown("Dec: 2\tHex: 2"));
    // A missing value of an existing key: the default, no message.
    env.prompter.clear();
    store.create_key(root_key::CurrentUser, "there");
    at(root_key::CurrentUser, "there", "missing", reg_type::String);
    EXPECT_EQ(std::get<int32_t>(reg.Value()), 99);
    EXPECT_EQ(env.prompter.messages(), 0);
    // A remote computer cannot be reached: the default.
    reg.Machine("racepc");
    // With a machine name that reaches no computer, reads give the default and KeyExists answers
    // false.
    EXPECT_EQ(std::get<int32_t>(reg.Value()), 99);
    EXPECT_FALSE(reg.KeyExists());
}

TEST_F(RegistryTest, WritesThatStoreNothingRaise) {
    std::string desc;
    at(root_key::CurrentUser, "w", "n", reg_type::Dword);
    // Even text made of digits is refused for a Dword location, and the write raises Failed.
    EXPECT_EQ(raised_number([&] { reg.Value(RegValue(std::string("12"))); }, &desc), reg_err::Failed);
    // The root key appears in the text as its signed decimal value.
    EXPECT_EQ(desc, "Failed to set registry value Key: '-2147483647',Section: 'w',Key: 'n' to value: '12'");
    reg.ValueType(reg_type::Binary);
    EXPECT_EQ(raised_number([&] { reg.Value(RegValue(std::string("x"))); }), reg_err::Failed);
    reg.ValueType(11);  // a type the class does not write
    EXPECT_EQ(raised_number([&] { reg.Value(RegValue(int32_t{1})); }), reg_err::Failed);
    reg.ValueType(reg_type::String);
    reg.Machine("\\\\racepc");
    // A remote machine makes the write fail as well.
    EXPECT_EQ(raised_number([&] { reg.Value(RegValue(std::string("x"))); }), reg_err::Failed);
    KeyValue kv;
    // None of the failed writes above left a value in the store.
    EXPECT_NE(store.query_value(root_key::CurrentUser, "w", "n", kv), 0);
}

TEST_F(RegistryTest, KeysAreCreatedEnumeratedAndDeleted) {
    // The value name is empty because only the key is wanted here.
    at(root_key::CurrentUser, "Software\\Kestrune\\Windows", "", reg_type::String);
    EXPECT_FALSE(reg.KeyExists());
    EXPECT_TRUE(reg.CreateKey());
    EXPECT_TRUE(reg.KeyExists());
    for (const char* v : {"left", "top"}) {
        reg.ValueKey(v);
        reg.Value(RegValue(std::string("1")));
    }
    std::vector<std::string> names;
    int32_t count = -1;
    EXPECT_TRUE(reg.EnumerateValues(names, count));
    EXPECT_EQ(count, 2);
    // The names are expected in the order they were written.
    EXPECT_EQ(names, (std::vector<std::string>{"left", "top"}));
    reg.SectionKey("Software\\Kestrune");
    EXPECT_TRUE(reg.EnumerateSections(names, count));
    EXPECT_EQ(names, (std::vector<std::string>{"Windows"}));
    EXPECT_EQ(count, 1);

    // Enumerating a key that cannot be opened answers False with an empty list.
    reg.SectionKey("Software\\Nothing");
    EXPECT_FALSE(reg.EnumerateSections(names, count));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(count, 0);
    // Values of a key that cannot be opened also give false.
    EXPECT_FALSE(reg.EnumerateValues(names, count));

    reg.SectionKey("Software\\Kestrune\\Windows");
    reg.ValueKey("left");
    EXPECT_TRUE(reg.DeleteValue());
    std::string desc;
    // The value is gone after the first delete, so a second delete raises Failed.
    EXPECT_EQ(raised_number([&] { reg.DeleteValue(); }, &desc), reg_err::Failed);
    EXPECT_EQ(desc, "Failed to delete registry Key: '-2147483647',Section: 'Software\\Kestrune\\Windows',Key: 'left");
    EXPECT_TRUE(reg.DeleteKey());
    EXPECT_FALSE(reg.KeyExists());
    EXPECT_EQ(raised_number([&] { reg.DeleteKey(); }, &desc), reg_err::Failed);
    EXPECT_EQ(desc, "Failed to delete registry Key: '-2147483647',Section: 'Software\\Kestrune\\Windows");
    // Once the key is gone, DeleteValue already fails at opening the key, and the description says
    // so.
    EXPECT_EQ(raised_number([&] { reg.DeleteValue(); }, &desc), reg_err::Failed);
    EXPECT_EQ(desc, "Failed to open key '-2147483647',Section: 'Software\\Kestrune\\Windows' for delete access");
}

TEST_F(RegistryTest, MachineNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "\\\\abc"}, {"\\\\racepc", "\\\\racepc"}, {"ab", ""}, {"", ""}};
    for (const auto& [given, stored] : cases) {
        reg.Machine(given);
        EXPECT_EQ(reg.Machine(), stored) << given;
    }
}

TEST_F(RegistryTest, ExeAssociationWritesBothRoots) {
    // The executable path loses its outer blanks and is quoted, as exe shows. These arguments
    // yield open, print and add commands and a DefaultIcon, but no new verb.
    reg.CreateEXEAssociation("  /opt/kestrune/kestrune ", "zk3_ext", "Kestrune data file", "zk3", "", true, "",
                             false, "", true, "", 0);
    const std::string exe = "\"/opt/kestrune/kestrune\"";
    const std::pair<const char*, std::string> expected[] = {
        {".zk3", "zk3_ext"},
        {"zk3_ext", "Kestrune data file"},
        {"zk3_ext\\shell\\open", "&Open"},
        {"zk3_ext\\shell\\open\\command", exe + " \"%1\""},
        {"zk3_ext\\shell\\print", "&Print"},
        {"zk3_ext\\shell\\print\\command", exe + " /p \"%1\""},
        {"zk3_ext\\shell\\add", "&Install zk3"},
        {"zk3_ext\\shell\\add\\command", exe + " /a \"%1\""},
        {"zk3_ext\\DefaultIcon", exe + ",0"},
    };
    for (const auto& [key, value] : expected) {
        // Each key is checked under ClassesRoot and again under LocalMachine's SOFTWARE\Classes.
        for (const auto& [root, prefix] : {std::pair<uint32_t, std::string>{root_key::ClassesRoot, ""},
                                           {root_key::LocalMachine, "SOFTWARE\\Classes\\"}}) {
            KeyValue kv;
            ASSERT_EQ(store.query_value(root, prefix + key, "", kv), 0) << prefix << key;
            // Stored strings end in a zero byte, which end() - 1 leaves out.
            EXPECT_EQ(std::string(kv.data.begin(), kv.data.end() - 1), value) << prefix << key;
        }
    }
    EXPECT_FALSE(store.key_exists(root_key::ClassesRoot, "zk3_ext\\shell\\new"));
    // After the call, reg's root is LocalMachine, so a later read must set ClassKey again.
    EXPECT_EQ(reg.ClassKey(), root_key::LocalMachine);

    // Further verbs need triples and a registered class.
    EXPECT_EQ(raised_number([&] { reg.CreateAdditionalEXEAssociations("zk3_ext", {"view", "&View"}); }),
              reg_err::InvalidParameterList);
    // A class that has no key of its own is refused even when the triple is complete.
    EXPECT_EQ(raised_number([&] { reg.CreateAdditionalEXEAssociations("nothing", {"a", "b", "c"}); }),
              reg_err::ClassNotDefined);
    // Verbs come as triples of verb, menu text and command; the command is stored under
    // shell\<verb>\command in LocalMachine's classes.
    EXPECT_TRUE(reg.CreateAdditionalEXEAssociations("zk3_ext", {"view", "&View", "viewer \"%1\""}));
    KeyValue kv;
    ASSERT_EQ(store.query_value(root_key::LocalMachine, "SOFTWARE\\Classes\\zk3_ext\\shell\\view\\command", "", kv), 0);
    EXPECT_EQ(std::string(kv.data.begin(), kv.data.end() - 1), "viewer \"%1\"");
}

TEST(ApiErrorText, MessageOrNoSuchError) {
    // In the C locale the system's own English texts.
    const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    ASSERT_NE(c_locale, locale_t(0));
    // uselocale changes only this thread's locale and returns the previous one, which is restored
    // below.
    const locale_t before = uselocale(c_locale);
    EXPECT_EQ(API_Error_Text(2), "No such file or directory\nDec: 2\tHex: 2");
    // An unknown code gives "(No such error)" followed by an extra blank line before the code
    // line; 5000 is 1388 in hex.
    EXPECT_EQ(API_Error_Text(5000), "(No such error)\n\nDec: 5000\tHex: 1388");
    // -1 is shown in hex as its 32-bit pattern.
    EXPECT_EQ(API_Error_Text(-1), "(No such error)\n\nDec: -1\tHex: FFFFFFFF");
    uselocale(before);
    freelocale(c_locale);
}

// A translated system text is shown as the system gives it, and a code the system does not
// know is "(No such error)" in every language.
class ApiErrorTextIn : public ::testing::TestWithParam<const char*> {};

TEST_P(ApiErrorTextIn, TheOperatorsLanguageKnowsTheSameCodes) {
    const locale_t loc = newlocale(LC_ALL_MASK, GetParam(), locale_t(0));
    KTEST_REQUIRE_LOCALE(loc != locale_t(0), GetParam());
    const locale_t before = uselocale(loc);
    // strerror under the thread's locale gives the text that API_Error_Text must start with.
    const std::string system_text = std::strerror(2);
    if (std::strcmp(GetParam(), "C.UTF-8") == 0) {
        EXPECT_EQ(system_text, "No such file or directory");
    }
    EXPECT_EQ(API_Error_Text(2), system_text + "\nDec: 2\tHex: 2");
    EXPECT_EQ(API_Error_Text(5000), "(No such error)\n\nDec: 5000\tHex: 1388");
    uselocale(before);
    freelocale(loc);
}

// The test runs once for each listed locale, and locale_test_name supplies the name of each
// instance.
INSTANTIATE_TEST_SUITE_P(Locale, ApiErrorTextIn, ::testing::Values("C.UTF-8", "de_DE.UTF-8"), ktest::locale_test_name);

}  // namespace
}  // namespace kestrune
