// Data protection with both key homes: the key file of a private configuration
// folder without a bus, and the Secret Service of a private D-Bus session.
#include "win/dpapi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "keyring_session.h"
#include "testing/subprocess.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The outcome of one call: the data (and description) or the error.
struct Outcome {
    bool ok = false;
    DWORD error = 0;
    Bytes data;
    std::string description;
};

Outcome Protect(const Bytes& data, const char* description = nullptr,
                const std::string& entropy = "", DWORD flags = 0) {
    Bytes input = data, salt = BytesOf(entropy);
    DATA_BLOB in{static_cast<DWORD>(input.size()), input.data()};
    DATA_BLOB extra{static_cast<DWORD>(salt.size()), salt.data()};
    // Filled with a false size and pointer, so the failure branch below shows that the call itself
    // clears the output.
    DATA_BLOB out{7, reinterpret_cast<BYTE*>(&input)};
    Outcome outcome;
    // Empty entropy is passed as a null blob pointer, so these tests do not cover a blob of size
    // zero.
    outcome.ok = CryptProtectData(&in, description, entropy.empty() ? nullptr : &extra, nullptr,
                                  nullptr, flags, &out) != FALSE;
    // Read straight after the call, before anything else can change the last error.
    outcome.error = outcome.ok ? 0 : GetLastError();
    if (outcome.ok) {
        outcome.data.assign(out.pbData, out.pbData + out.cbData);
        EXPECT_EQ(LocalFree(out.pbData), nullptr);
    } else {
        EXPECT_EQ(out.pbData, nullptr);
        EXPECT_EQ(out.cbData, 0u);
    }
    return outcome;
}

Outcome Unprotect(const Bytes& data, const std::string& entropy = "") {
    Bytes input = data, salt = BytesOf(entropy);
    DATA_BLOB in{static_cast<DWORD>(input.size()), input.empty() ? nullptr : input.data()};
    DATA_BLOB extra{static_cast<DWORD>(salt.size()), salt.data()};
    DATA_BLOB out{7, reinterpret_cast<BYTE*>(&input)};
    // Starts as a false pointer for the same reason as the output blob: a failed call must set it
    // to null.
    LPSTR description = reinterpret_cast<LPSTR>(&input);
    Outcome outcome;
    outcome.ok = CryptUnprotectData(&in, &description, entropy.empty() ? nullptr : &extra, nullptr,
                                    nullptr, 0, &out) != FALSE;
    outcome.error = outcome.ok ? 0 : GetLastError();
    if (outcome.ok) {
        outcome.data.assign(out.pbData, out.pbData + out.cbData);
        // Needs a non-null string on success, including for data protected without a description.
        outcome.description = description;
        EXPECT_EQ(LocalFree(out.pbData), nullptr);
        // The description is an allocation of its own and is freed apart from the data.
        EXPECT_EQ(LocalFree(description), nullptr);
    } else {
        EXPECT_EQ(out.pbData, nullptr);
        EXPECT_EQ(out.cbData, 0u);
        EXPECT_EQ(description, nullptr);
    }
    return outcome;
}

// Writes two digits a byte, high half first: 0xA7 gives "a7" and 0x0F gives "0f". The probe reads
// pairs, so the leading zero matters.
std::string ToHex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (BYTE b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

class DpapiTest : public testing::Test {
protected:
    // Without a bus address the key goes to the file, and XDG_CONFIG_HOME points that file into
    // the temporary folder, away from the real key of whoever runs the tests.
    void SetUp() override {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_CONFIG_HOME", (temp_.path() + "/config").c_str(), 1);
        keyFile_ = temp_.path() + "/config/kuv/protect.key";
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    bool KeyFileExists() const {
        struct stat info {};
        // Uses lstat so that a link counts as itself, even if its target is missing.
        return ::lstat(keyFile_.c_str(), &info) == 0;
    }
    mode_t KeyFileMode() const {
        struct stat info {};
        EXPECT_EQ(::lstat(keyFile_.c_str(), &info), 0);
        return info.st_mode & 0777;
    }
    // Runs the probe in a process of its own, with `env` added.
    std::string Probe(const std::string& verb, const Bytes& data,
                      const std::vector<std::string>& env = {}) {
        // The fallback texts below never start with "ok ", so a probe that fails to run shows up
        // as a plain mismatch in the calling test.
        auto probe = kuv_test::Subprocess::Start(kuv_test::ProgramFolder() + "/win_dpapi_probe",
                                                 {verb, ToHex(data)}, env);
        if (!probe) return "not started";
        const auto line = probe->ReadLine(20000);
        probe->Wait(5000);
        return line.value_or("no answer");
    }

    kuv_test::TempDir temp_;
    std::string keyFile_;
};

const Bytes kSecret = BytesOf("pass word");

TEST_F(DpapiTest, RoundTripsThroughANewPrivateKeyFile) {
    const Outcome first = Protect(kSecret, "passwd", "salt");
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_GT(first.data.size(), 6u);
    // Compared with an explicit length because the header begins with a zero byte, at which a
    // string comparison would stop. The first five bytes are the magic and the sixth is the
    // version.
    EXPECT_EQ(std::memcmp(first.data.data(), "\0KUVP\x01", 6), 0);
    EXPECT_EQ(std::string(first.data.begin(), first.data.end()).find("pass word"),
              std::string::npos);
    EXPECT_EQ(KeyFileMode(), 0600u);
    EXPECT_EQ(std::filesystem::file_size(keyFile_), 32u);

    const Outcome back = Unprotect(first.data, "salt");
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.data, kSecret);
    EXPECT_EQ(back.description, "passwd");

    // Each protection has its own nonce; both open with the same key.
    const Outcome second = Protect(kSecret);
    ASSERT_TRUE(second.ok);
    EXPECT_NE(second.data, first.data);
    EXPECT_EQ(Unprotect(second.data).data, kSecret);
    // A fresh process has nothing in memory from this one, so success shows that the key really is
    // read from the file.
    EXPECT_EQ(Probe("unprotect", second.data), "ok " + ToHex(kSecret));

    const Outcome empty = Protect(Bytes{});
    ASSERT_TRUE(empty.ok);
    const Outcome emptyBack = Unprotect(empty.data);
    EXPECT_TRUE(emptyBack.ok);
    EXPECT_TRUE(emptyBack.data.empty());
}

TEST_F(DpapiTest, TellsPlainDataFromProtectedDataThatDoesNotOpen) {
    const Outcome sealed = Protect(kSecret, nullptr, "salt");
    ASSERT_TRUE(sealed.ok);
    // Flips the lowest bit of one byte in a copy, so each case differs from the valid data in
    // exactly that place.
    auto changed = [&](std::size_t index) {
        Bytes copy = sealed.data;
        copy[index] ^= 0x01;
        return copy;
    };
    struct Case {
        const char* label;
        Bytes data;
        std::string entropy;
        DWORD error;
    };
    // The border is the five-byte magic. Four bytes of it are still foreign data and give
    // ERROR_INVALID_DATA; with the magic complete, each kind of damage gives
    // ERROR_DECRYPTION_FAILED. Changing index 5 turns version 1 into 0.
    const Case cases[] = {
        {"plain text", kSecret, "salt", ERROR_INVALID_DATA},
        {"nothing", Bytes{}, "salt", ERROR_INVALID_DATA},
        {"magic cut short", Bytes(sealed.data.begin(), sealed.data.begin() + 4), "salt",
         ERROR_INVALID_DATA},
        {"magic and version only", Bytes(sealed.data.begin(), sealed.data.begin() + 6), "salt",
         ERROR_DECRYPTION_FAILED},
        {"last byte missing", Bytes(sealed.data.begin(), sealed.data.end() - 1), "salt",
         ERROR_DECRYPTION_FAILED},
        {"other version", changed(5), "salt", ERROR_DECRYPTION_FAILED},
        {"nonce changed", changed(10), "salt", ERROR_DECRYPTION_FAILED},
        {"box changed", changed(sealed.data.size() - 1), "salt", ERROR_DECRYPTION_FAILED},
        {"other entropy", sealed.data, "pepper", ERROR_DECRYPTION_FAILED},
        {"no entropy", sealed.data, "", ERROR_DECRYPTION_FAILED},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Unprotect(c.data, c.entropy);
        EXPECT_FALSE(outcome.ok) << c.label;
        EXPECT_EQ(outcome.error, c.error) << c.label;
    }

    // Another user's (or a lost) key: the data no longer opens.
    std::filesystem::remove(keyFile_);
    // Runs in the same process, so the failure below also shows that the removed key is not still
    // used from memory.
    ASSERT_TRUE(Protect(kSecret).ok);  // makes a new key
    EXPECT_EQ(Unprotect(sealed.data, "salt").error, static_cast<DWORD>(ERROR_DECRYPTION_FAILED));
}

TEST_F(DpapiTest, RefusesAKeyFileThatIsNotPrivateAndLeavesItAlone) {
    const Outcome sealed = Protect(kSecret);
    ASSERT_TRUE(sealed.ok);
    const std::string key = kuv_test::ReadFile(keyFile_);
    struct Case {
        const char* label;
        mode_t mode;
        bool link;
        std::string content;
        DWORD protectError;
        DWORD unprotectError;
    };
    // The first three cases hold the valid key, so only the mode or the link can be the cause of
    // the refusal. The last has a private mode but 31 of the 32 bytes, so there it is the content
    // that is refused, with a different error for each direction.
    const Case cases[] = {
        {"readable by others", 0644, false, key, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"readable by the group", 0640, false, key, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"a link to the key", 0600, true, key, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"too short to be a key", 0600, false, key.substr(1), ERROR_INVALID_DATA,
         ERROR_DECRYPTION_FAILED},
    };
    for (const Case& c : cases) {
        // Removing works on the link itself and does not mind a missing file, so each case starts
        // clean after the one before.
        std::filesystem::remove(keyFile_);
        std::filesystem::remove(keyFile_ + ".target");
        // In the link case the content and the mode go to the target, which is private and valid;
        // only the link is left to object to.
        const std::string written = c.link ? keyFile_ + ".target" : keyFile_;
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the calls below read it.
        std::ofstream(written, std::ios::binary) << c.content;
        ::chmod(written.c_str(), c.mode);
        if (c.link) std::filesystem::create_symlink(written, keyFile_);
        EXPECT_EQ(Protect(kSecret).error, c.protectError) << c.label;
        EXPECT_EQ(Unprotect(sealed.data).error, c.unprotectError) << c.label;
        // A refused key must be neither replaced nor repaired, since other data may still depend
        // on it.
        EXPECT_EQ(kuv_test::ReadFile(written), c.content) << c.label;
        struct stat info {};
        ASSERT_EQ(::stat(written.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode) << c.label;
    }
}

TEST_F(DpapiTest, ProcessesStartingTogetherAgreeOnOneKey) {
    constexpr int kProcesses = 4;
    pid_t children[kProcesses];
    for (int p = 0; p < kProcesses; ++p) {
        // No key file exists yet, so the children compete to create it. Each leaves through _exit,
        // which skips the destructors and so keeps a child from removing the temporary folder the
        // others use.
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            const Outcome sealed = Protect(kSecret);
            std::ofstream(temp_.path() + "/blob" + std::to_string(p), std::ios::binary)
                .write(reinterpret_cast<const char*>(sealed.data.data()),
                       static_cast<std::streamsize>(sealed.data.size()));
            ::_exit(sealed.ok ? 0 : 1);
        }
    }
    // All children are waited for before any blob is read, so the files are complete.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The parent opens every blob with the one key left in the file. A child that had used a key
    // of its own would fail here.
    for (int p = 0; p < kProcesses; ++p) {
        const std::string blob = kuv_test::ReadFile(temp_.path() + "/blob" + std::to_string(p));
        EXPECT_EQ(Unprotect(Bytes(blob.begin(), blob.end())).data, kSecret) << p;
    }
}

TEST_F(DpapiTest, OffersOnlyTheUsersProtection) {
    EXPECT_EQ(Protect(kSecret, nullptr, "", CRYPTPROTECT_LOCAL_MACHINE).error,
              static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // The flag has to be refused before a key is made.
    EXPECT_FALSE(KeyFileExists());
    int local = 0;
    // On failure LocalFree returns the pointer it was given, here the address of a stack variable,
    // and on success null.
    EXPECT_EQ(LocalFree(&local), &local);  // not from the local heap: left alone
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

class DpapiSecretServiceTest : public DpapiTest {
protected:
    void SetUp() override {
        // The base clears the bus address, so it has to run before the session is started.
        DpapiTest::SetUp();
        session_ = std::make_unique<win_test::KeyringSession>(temp_.path());
        ASSERT_TRUE(session_->ready()) << kuv_test::ReadFile(temp_.path() + "/keyring.log");
    }
    void TearDown() override {
        // The session is ended before the temporary folder it was given goes away with the
        // fixture.
        session_.reset();
        DpapiTest::TearDown();
    }
    std::unique_ptr<win_test::KeyringSession> session_;
};

TEST_F(DpapiSecretServiceTest, KeepsTheKeyInTheSessionsSecretService) {
    const Outcome sealed = Protect(kSecret, "passwd");
    ASSERT_TRUE(sealed.ok) << sealed.error;
    // The missing file shows that the key came from the service and not from the fallback.
    EXPECT_FALSE(KeyFileExists());
    const Outcome back = Unprotect(sealed.data);
    EXPECT_EQ(back.data, kSecret);
    EXPECT_EQ(back.description, "passwd");

    // Another process of the session finds the same key in the service; one
    // without the bus has no key for it.
    EXPECT_EQ(Probe("unprotect", sealed.data), "ok " + ToHex(kSecret));
    EXPECT_EQ(Probe("unprotect", sealed.data, {"DBUS_SESSION_BUS_ADDRESS="}), "error 6054");

    // Data protected without the bus (in the key file's home) still opens here.
    const std::string answer = Probe("protect", kSecret, {"DBUS_SESSION_BUS_ADDRESS="});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    EXPECT_TRUE(KeyFileExists());
    Bytes fromKeyFile;
    // Starts at 3 to skip "ok ". For "ok 0041" it reads "00" at 3 and "41" at 5, then stops.
    for (std::size_t i = 3; i + 1 < answer.size(); i += 2)
        fromKeyFile.push_back(static_cast<BYTE>(std::stoi(answer.substr(i, 2), nullptr, 16)));
    // The session is still running here, so unprotecting has to try the key file as well as the
    // service.
    EXPECT_EQ(Unprotect(fromKeyFile).data, kSecret);
}

}  // namespace
