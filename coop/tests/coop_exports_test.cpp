// The library as the client binds it: loaded by name, every export by name.

#include <gtest/gtest.h>

#include "coop/kuv_coop.h"
#include "win/module.h"

namespace {

// Loads the library at run time, looks up its exports by name and then calls one through the
// pointer found, so that the binding is tried and not just the lookup.
TEST(CoopExports, LoadedByNameWithEveryExport) {
    HMODULE library = LoadLibrary("KuvCoop.dll");
    ASSERT_NE(library, nullptr);
    for (const char* name :
         {"KuvCoopLockExecute", "KuvCoopDetectExecute", "KuvCoopUnlockExecute", "KuvCoopSetReady",
          "KuvCoopWaitReady", "KuvCoopNotReady", "KuvCoopSendKuvCommand",
          "KuvCoopParseURLtoCommand", "KuvCoopRegisterUser", "KuvCoopUnregisterUser",
          "KuvCoopSendCall", "KuvCoopSendIM", "KuvCoopSendVoice", "KuvCoopSetPresence",
          "KuvCoopDisplay", "KuvCoopBase64EncodeGetRequiredLength",
          "KuvCoopBase64DecodeGetRequiredLength", "KuvCoopBase64Encode", "KuvCoopBase64Decode"}) {
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    }
    auto encode =
        reinterpret_cast<KuvCoopBase64EncodeProc>(GetProcAddress(library, "KuvCoopBase64Encode"));
    ASSERT_NE(encode, nullptr);
    const BYTE text[] = {'M', 'a', 'n'};
    char out[8];
    // Goes in as the room in out and comes back as the number of characters written, here 4.
    int length = sizeof out;
    EXPECT_TRUE(encode(text, 3, out, &length, KUV_BASE64_FLAG_NOCRLF));
    // The bytes 77, 97 and 110 form 24 bits, which split into 19, 22, 5 and 46: T, W, F and u.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), "TWFu");
    EXPECT_EQ(GetProcAddress(library, "CommandTextFromUrl"), nullptr) << "internals stay hidden";
    EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
