// The client's settings: one table of cases, each on a temporary program
// folder (with its KuvClient.ini) and a temporary XDG_CONFIG_HOME (with the
// registry values of the saved user), checking the document's fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_doc.h"
#include "http_client.h"
#include "registry_user.h"
#include "testing/peer_process.h"
#include "testing/subprocess.h"
#include "win/dpapi.h"
#include "win/module.h"
#include "win/registry.h"

namespace {

// Says how the passwd value of the registry is prepared. None writes no value, Plain is the Base64
// of the text itself, Protected is the Base64 of what CryptProtectData gives, and Broken is that
// same data with its last byte changed.
enum class Password { None, Plain, Protected, Broken };

// An absent optional means that the value is not written at all, while a present one is written
// even if its text has no characters, so a case can tell a missing value from an empty one.
struct Registry {
    std::optional<std::string> userid;
    Password kind = Password::None;
    std::string passwd;
    // Written to the registry as it stands, so a case can store a number other than 0 and 1: the
    // row with 7 expects the field "auto" to read 1.
    std::optional<DWORD> autoLogon;
};

struct SettingsCase {
    // Also becomes the test's name after characters other than letters and digits are turned into
    // underscores. Two rows must still differ after that, because GoogleTest refuses duplicate
    // names.
    const char* name;
    std::optional<std::string> ini;  // nothing: no settings file
    Registry registry;
    std::optional<std::string> userData;          // applied afterwards, as at logon
    // Holds just the fields that matter to the case; a field left out is not checked. A key must
    // exist in kFields.
    std::map<std::string, std::string> expected;  // "<F>" stands for the program folder
};

std::string Text(const CString& s) {
    return s.str();
}

// Turns a field's key into text read from the document, numbers through std::to_string, so that
// the test can compare them all as strings. A new key in a case's expectations needs an entry here
// first.
const std::map<std::string, std::function<std::string(const CKuvClientDoc&)>> kFields = {
    {"id", [](const CKuvClientDoc& d) { return Text(d.m_strId); }},
    {"passwd", [](const CKuvClientDoc& d) { return Text(d.m_strPasswd); }},
    {"auto", [](const CKuvClientDoc& d) { return std::to_string(d.m_nAuto); }},
    {"name", [](const CKuvClientDoc& d) { return Text(d.m_strName); }},
    {"uri", [](const CKuvClientDoc& d) { return Text(d.m_strUri); }},
    {"addrurl", [](const CKuvClientDoc& d) { return Text(d.m_strAddrUrl); }},
    {"histurl", [](const CKuvClientDoc& d) { return Text(d.m_strHistUrl); }},
    {"multiurl", [](const CKuvClientDoc& d) { return Text(d.m_strMultiUrl); }},
    {"voicepage", [](const CKuvClientDoc& d) { return std::to_string(d.m_bVoicePage); }},
    {"phrases",
     [](const CKuvClientDoc& d) {
         std::string all;
         // GetNext returns the phrase at p and moves p on, to null after the last one, which is
         // why the loop has no step of its own. The bar after each phrase shows where it ends: two
         // phrases read "one|two|".
         for (POSITION p = d.m_phrases.GetHeadPosition(); p != nullptr;) {
             all += Text(d.m_phrases.GetNext(p)) + "|";
         }
         return all;
     }},
    {"usesetting", [](const CKuvClientDoc& d) { return std::to_string(d.m_nUseSetting); }},
    {"useblockmode", [](const CKuvClientDoc& d) { return std::to_string(d.m_nUseBlockMode); }},
    {"usemannermode", [](const CKuvClientDoc& d) { return std::to_string(d.m_nUseMannerMode); }},
    {"keepaliveinterval",
     [](const CKuvClientDoc& d) { return std::to_string(d.m_nKeepAliveInterval); }},
    {"voicerecmaxtime",
     [](const CKuvClientDoc& d) { return std::to_string(d.m_nVoiceRecMaxTime); }},
    {"privatehistorynum",
     [](const CKuvClientDoc& d) { return std::to_string(d.m_nPrivateHistoryNum); }},
    {"sipctrldll", [](const CKuvClientDoc& d) { return Text(d.m_strSipCtrlDll); }},
    {"hidetransbtn", [](const CKuvClientDoc& d) { return std::to_string(d.m_nHideTransBtn); }},
    {"permitdquote", [](const CKuvClientDoc& d) { return std::to_string(d.m_nPermitDquote); }},
    {"server", [](const CKuvClientDoc& d) { return Text(d.m_strServer); }},
    {"serverflag", [](const CKuvClientDoc& d) { return std::to_string(d.m_bServer); }},
    {"regist", [](const CKuvClientDoc& d) { return Text(d.m_strRegist); }},
    {"namespace",
     [](const CKuvClientDoc& d) {
         return Text(KuvServiceNamespace(d.m_strNamespace, d.m_strServer));
     }},
    {"startup", [](const CKuvClientDoc& d) { return Text(d.m_strStartupPage); }},
    {"logon", [](const CKuvClientDoc& d) { return Text(d.m_strLogonPage); }},
    {"ring", [](const CKuvClientDoc& d) { return Text(d.m_strRingSound); }},
    {"historyfolder", [](const CKuvClientDoc& d) { return Text(d.m_strHistoryFolder); }},
    {"historyscript", [](const CKuvClientDoc& d) { return Text(d.m_strHistoryScript); }},
    {"colours",
     [](const CKuvClientDoc& d) {
         // Six colours of six hex digits with five spaces need 41 characters and the terminator,
         // well inside the buffer. The table is sampled at six indexes up to 89, so it must have
         // at least 90 entries.
         char text[128];
         std::snprintf(text, sizeof text, "%06x %06x %06x %06x %06x %06x", d.Colours()[0],
                       d.Colours()[17], d.Colours()[18], d.Colours()[42], d.Colours()[56],
                       d.Colours()[89]);
         return std::string(text);
     }},
};

// What a document holds with neither a settings file nor registry values. It must stay above
// kCases, which copies it: objects in one source file are initialised in the order of their
// definitions.
const std::map<std::string, std::string> kDefaults = {
    {"id", ""},
    {"passwd", ""},
    {"auto", "0"},
    {"useblockmode", "1"},
    {"usemannermode", "1"},
    {"keepaliveinterval", "60"},
    {"voicerecmaxtime", "15"},
    {"privatehistorynum", "30"},
    {"addrurl", "file://<F>/HTML/Address.htm"},
    {"histurl", "file://<F>/HTML/History.htm"},
    {"startup", "file://<F>/HTML/Startup.htm"},
    {"logon", "file://<F>/HTML/logon.htm"},
    {"ring", "<F>/./ring.wav"},
    {"historyfolder", "<F>/History"},
    {"historyscript", "<F>/HTML/Script/kuvHistoryCustom.js"},
    {"sipctrldll", "KuvSipRoviv.dll"},
    {"voicepage", "0"},
    {"serverflag", "0"},
    {"phrases", ""},
    {"hidetransbtn", "0"},
    {"colours", "ffffff 73e673 52b152 cc0000 00d2e6 d9d9b2"}};

// The bounds rows pin both edges: voicerecmaxtime takes 5 to 30 and privatehistorynum 10 to 50. A
// value outside falls back to the default and is not clamped, so 31 gives 15 and not 30, and 9
// gives 30 and not 10. The last row shows that user data goes through the same check (99 gives
// 15), and that its phrases are added to those of the file while its uri replaces the earlier one.
const std::vector<SettingsCase> kCases = {
    {"no file and no registry key", std::nullopt, {}, std::nullopt, kDefaults},
    {"bounds kept inside",
     "[KUV]\nvoicerecmaxtime=5\nprivatehistorynum=50\n",
     {},
     std::nullopt,
     {{"voicerecmaxtime", "5"}, {"privatehistorynum", "50"}}},
    {"bounds at the top",
     "[KUV]\nvoicerecmaxtime=30\nprivatehistorynum=10\n",
     {},
     std::nullopt,
     {{"voicerecmaxtime", "30"}, {"privatehistorynum", "10"}}},
    {"bounds outside",
     "[KUV]\nvoicerecmaxtime=4\nprivatehistorynum=9\n",
     {},
     std::nullopt,
     {{"voicerecmaxtime", "15"}, {"privatehistorynum", "30"}}},
    {"bounds outside above",
     "[KUV]\nvoicerecmaxtime=31\nprivatehistorynum=51\n",
     {},
     std::nullopt,
     {{"voicerecmaxtime", "15"}, {"privatehistorynum", "30"}}},
    {"forced and non-numeric keys",
     "[KUV]\nusesetting=1\nuseblockmode=yes\nsipctrldll=\n",
     {},
     std::nullopt,
     {{"usesetting", "0"}, {"useblockmode", "0"}, {"sipctrldll", "KuvSipRoviv.dll"}}},
    {"page URLs with backslashes",
     "[kuv]\nAddrUrl=C:\\pages\\addr.htm\nmultiurl=http://h/v\n[KUVSERVICE]\nserver=ws\nRegist=/"
     "r\n",
     {},
     std::nullopt,
     {{"addrurl", "C:/pages/addr.htm"},
      {"multiurl", "http://h/v"},
      {"voicepage", "1"},
      {"server", "ws"},
      {"serverflag", "1"},
      {"regist", "/r"}}},
    {"service namespace host, else the server's name",
     "[KUVSERVICE]\nserver=ws\nnamespace=names.host\n",
     {},
     std::nullopt,
     {{"server", "ws"}, {"namespace", "http://names.host/XmlWebServices/"}}},
    {"service namespace of the server",
     "[KUVSERVICE]\nserver=ws\n",
     {},
     std::nullopt,
     {{"namespace", "http://ws/XmlWebServices/"}}},
    {"phrases stop at the first empty one",
     "[KUV]\nuseim=1\nIMString01=Hello\nIMString02=\nIMString03=Later\n",
     {},
     std::nullopt,
     {{"phrases", "Hello|"}}},
    {"phrases without useim", "[KUV]\nIMString01=Hello\n", {}, std::nullopt, {{"phrases", ""}}},
    {"flag texts",
     "[KUV]\nhidetransbtn=2\npermitdquote=1\n",
     {},
     std::nullopt,
     {{"hidetransbtn", "0"}, {"permitdquote", "1"}}},
    {"flag text that is a word",
     "[KUV]\nhidetransbtn=yes\n",
     {},
     std::nullopt,
     {{"hidetransbtn", "0"}}},
    {"registry user with a protected password",
     "[KUV]\nid=fileuser\npasswd=filepw\nauto=0\n",
     {"regUser", Password::Protected, "s3cret pw", 1},
     std::nullopt,
     {{"id", "regUser"}, {"passwd", "s3cret pw"}, {"auto", "1"}}},
    {"registry user with a plain Base64 password",
     std::nullopt,
     {"regUser", Password::Plain, "plainpw", 0},
     std::nullopt,
     {{"id", "regUser"}, {"passwd", "plainpw"}, {"auto", "0"}}},
    {"protected password that no longer opens",
     "[KUV]\npasswd=filepw\n",
     {"regUser", Password::Broken, "s3cret", 7},
     std::nullopt,
     {{"id", "regUser"}, {"passwd", ""}, {"auto", "1"}}},
    {"registry password without a user id",
     "[KUV]\nid=fileuser\npasswd=filepw\nauto=1\n",
     {"", Password::Protected, "regpw", 0},
     std::nullopt,
     {{"id", "fileuser"}, {"passwd", "filepw"}, {"auto", "1"}}},
    {"user data at logon",
     "[KUV]\nid=u\nname=Alice\nuseim=1\nIMString01=one\nuri=sip:a@h\n",
     {},
     "[KUV]\nuri=sip:b@h\nuseim=1\nIMString01=two\nvoicerecmaxtime=99\n",
     {{"id", "u"},
      {"name", ""},
      {"uri", "sip:b@h"},
      {"phrases", "one|two|"},
      {"voicerecmaxtime", "15"}}},
};

// GoogleTest finds this overload through the namespace of SettingsCase and prints the row's name
// in its messages instead of the raw bytes of the struct.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsTable : public ::testing::TestWithParam<SettingsCase> {
protected:
    void SetUp() override {
        folder_ = dir_.path() + "/program";
        std::filesystem::create_directories(folder_);
        // create_symlink throws if the name is already taken, which cannot happen here because the
        // program folder has just been made inside the test's own temporary folder.
        std::filesystem::create_symlink(kuv_test::ProgramFolder() + "/libKuvCoop.so",
                                        folder_ + "/libKuvCoop.so");
        // This setting outlives the fixture object, so TearDown replaces it before dir_ is
        // destroyed.
        win::SetProgramFolderForTesting(folder_);
        const std::string config = dir_.path() + "/config";
        std::filesystem::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // Keeps a case from depending on the desktop session in which the tests are started.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override { win::SetProgramFolderForTesting(""); }

    std::string Base64(CKuvCoopClient& coop, const std::string& bytes) {
        // The length goes in as the buffer's capacity and comes back as the number of characters
        // written, hence the second resize. Both calls need the same flags, since the required
        // length depends on them.
        int length = coop.Base64EncodeGetRequiredLength(static_cast<int>(bytes.size()), 2);
        std::string text(static_cast<std::size_t>(length), '\0');
        coop.Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<int>(bytes.size()), text.data(), &length, 2);
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

    std::string Protect(const std::string& clear) {
        // DATA_BLOB has no const form, so the cast is needed; CryptProtectData only reads its
        // input.
        DATA_BLOB in{static_cast<DWORD>(clear.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
        DATA_BLOB out{};
        // An ASSERT macro would not compile here, because it returns without a value and this
        // method returns a string.
        EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
        std::string data(reinterpret_cast<const char*>(out.pbData), out.cbData);
        // CryptProtectData allocates the output and leaves it to the caller to free, so the bytes
        // are copied into the string first.
        LocalFree(out.pbData);
        return data;
    }

    void WriteRegistry(const Registry& r) {
        // Without this return a case with no registry values would still create the key, and "no
        // file and no registry key" would test an empty key instead of a missing one.
        if (!r.userid && r.kind == Password::None && !r.autoLogon) return;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKuvRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        CKuvCoopClient coop;
        auto setText = [&](const char* name, const std::string& text) {
            // The size counts the terminating null, as REG_SZ data should include it.
            EXPECT_EQ(
                RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1)),
                ERROR_SUCCESS);
        };
        if (r.userid) setText("userid", Base64(coop, *r.userid));
        std::string data;
        switch (r.kind) {
            case Password::None:
                break;
            case Password::Plain:
                data = r.passwd;
                break;
            case Password::Protected:
                data = Protect(r.passwd);
                break;
            case Password::Broken:
                data = Protect(r.passwd);
                // XOR with a nonzero value always changes the byte. The length stays the same and
                // the Base64 around it stays valid, so the value decodes but can no longer be
                // unprotected.
                data.back() = static_cast<char>(data.back() ^ 0x5A);
                break;
        }
        // Tests the kind and not the data, so that a password without characters would still be
        // written.
        if (r.kind != Password::None) setText("passwd", Base64(coop, data));
        if (r.autoLogon) {
            const DWORD value = *r.autoLogon;
            EXPECT_EQ(RegSetValueEx(key, "auto", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&value), sizeof value),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }

    kuv_test::TempDir dir_;
    std::string folder_;
};

TEST_P(SettingsTable, LayersGiveTheseFields) {
    const SettingsCase& c = GetParam();
    // The file and the registry values have to be in place before the document is made, because
    // its constructor reads them; nothing else loads them in this test.
    if (c.ini) kuv_test::WriteFile(folder_ + "/KuvClient.ini", *c.ini);
    WriteRegistry(c.registry);
    auto doc = std::make_unique<CKuvClientDoc>();
    // User data is laid over a document that is already filled: in the last row id stays "u" from
    // the file while uri changes from sip:a@h to sip:b@h.
    if (c.userData) {
        CKuvCoopClient coop;
        coop.SetCommandText(c.userData->c_str());
        doc->ReadSettings(coop);
    }
    for (const auto& [field, want] : c.expected) {
        std::string expected = want;
        // Replaces one mark at a time, searching from the start again, and ends because the
        // folder's path holds no "<F>" itself. "<F>/History" becomes the temporary program folder
        // followed by /History.
        for (std::size_t at; (at = expected.find("<F>")) != std::string::npos;) {
            expected.replace(at, 3, folder_);
        }
        // Stops at a misspelt key with its name in the message, where at() in the next line would
        // throw.
        ASSERT_EQ(kFields.count(field), 1u) << field;
        EXPECT_EQ(kFields.at(field)(*doc), expected) << field;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values. "flag texts" becomes "flag_texts", as test names may
                                 // hold only letters, digits and underscores.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
