// Loading control libraries through the factory.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "fake-sip-control/kuv_fake_sip.h"
#include "sip-control/kuv_sip_factory.h"
#include "win/module.h"

namespace {

// Checks which libraries the factory loads and how long they stay loaded. IsLoaded asks with
// RTLD_NOLOAD, which finds a library already in the process without loading it; a hit still adds a
// reference, so dlclose must return it or the library would outlive its factory. Each lifetime
// test puts the factory in an inner block and asks again after the block.
bool IsLoaded(const char* name) {
    std::string path = win::ResolveModulePath(name);
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl == nullptr) {
        return false;
    }
    dlclose(dl);
    return true;
}

TEST(Factory, MissingOrRefusedLibraryGivesNoneAndNoHandle) {
    // Each name gets a fresh factory, because one that already holds a module refuses further
    // loads and would return null for the wrong reason.
    for (const char* name : {"KuvNoSuchControl.dll", "../KuvFakeSip.dll", ""}) {
        CKuvSipFactory factory;
        EXPECT_EQ(factory.CreateSipControl(name), nullptr) << name;
        EXPECT_EQ(factory.GetModule(), nullptr) << name;
    }
    CKuvSipFactory factory;
    EXPECT_EQ(factory.CreateSipControl(nullptr), nullptr);
}

TEST(Factory, LibraryWithoutTheExportStaysLoadedUntilTheFactoryGoes) {
    ASSERT_FALSE(IsLoaded(kKuvFakeSipNoExportLibrary));
    {
        CKuvSipFactory factory;
        EXPECT_EQ(factory.CreateSipControl(kKuvFakeSipNoExportLibrary), nullptr);
        EXPECT_NE(factory.GetModule(), nullptr);
        EXPECT_TRUE(IsLoaded(kKuvFakeSipNoExportLibrary));
    }
    EXPECT_FALSE(IsLoaded(kKuvFakeSipNoExportLibrary));
}

TEST(Factory, GoodLibraryGivesAnUninitialisedControlAndIsUnloadedWithTheFactory) {
    ASSERT_FALSE(IsLoaded(kKuvFakeSipLibrary));
    {
        CKuvSipFactory factory;
        CKuvSip* sip = factory.CreateSipControl(kKuvFakeSipLibrary);
        ASSERT_NE(sip, nullptr);
        EXPECT_EQ(sip->GetSipEvent(), nullptr);
        EXPECT_TRUE(IsLoaded(kKuvFakeSipLibrary));
        // One library per factory.
        EXPECT_EQ(factory.CreateSipControl(kKuvFakeSipLibrary), nullptr);
        CKuvCall* call = sip->CreateKuvCall(0);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->GetOwner(), sip);
        sip->DestroyKuvCall(call);
        // The control goes while its library is still loaded, since its destructor's code lives
        // there; the factory unloads it at the end of the block.
        delete sip;
        EXPECT_TRUE(IsLoaded(kKuvFakeSipLibrary));
    }
    EXPECT_FALSE(IsLoaded(kKuvFakeSipLibrary));
}

}  // namespace
