// The client's resources: the text parses whole, menu 128 carries the command
// vocabulary, and the strings and icons the client loads are there.
#include <gtest/gtest.h>

#include <set>

#include "afx/afx.h"
#include "resource.h"

namespace {

TEST(ClientResources, ParseWholeAndCarryTheCommandVocabulary) {
    HINSTANCE program = afx::ResourceHandleOf("");
    ASSERT_NE(program, nullptr);
    for (const std::string& error : afx::ResourceErrors(program)) ADD_FAILURE() << error;

    const afx::MenuTemplate* menu = afx::FindMenuTemplate(program, MAKEINTRESOURCE(IDR_MAINFRAME));
    ASSERT_NE(menu, nullptr);
    std::set<UINT> ids;
    for (const afx::MenuItemTemplate& item : menu->items) ids.insert(item.id);
    std::set<UINT> expected{ID_APP_EXIT};
    for (UINT id = ID_SWITCH_LOGON; id <= ID_SHOW_SETTINGS; ++id) expected.insert(id);
    for (UINT id = ID_STARTUP; id <= ID_RECEIVEIM; ++id) expected.insert(id);
    for (UINT id = ID_MANNER; id <= ID_DIALVIEW; ++id) expected.insert(id);
    for (UINT id : {32910u, UINT{ID_STARTTIMER_ON}, UINT{ID_STARTTIMER_OFF}}) expected.erase(id);
    EXPECT_EQ(ids, expected);

    EXPECT_NE(::LoadIcon(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME)), nullptr);
    EXPECT_NE(afx::FindDialogTemplate(program, MAKEINTRESOURCE(IDD_KUVCLIENT_FORM)), nullptr);
}

TEST(ClientResources, StringsAsTheClientShowsThem) {
    const std::pair<UINT, const char*> cases[] = {
        {IDS_APP_TITLE, "Orvik VoIP Software"},
        {IDR_MAINFRAME, "Orvik VoIP Software\n\nKUV\n\n\nKuvClient.Document\nKUV Document"},
        {IDS_ERR_INITIALIZE, "Failed to initialize\r\n[0x%08x]"},
        {IDS_STATE_NOT_INITIALIZED, " "},
        {IDS_ERR_DTMF, "Failded to sending DTMF\r\n[0x%08x]"},
        {IDS_TITLE_RECEIVING, "Recieving"},
        {IDS_MISSED_TIME, "%04d/%2d/%2d %2d:%02d"},
    };
    for (const auto& [id, text] : cases) {
        CString loaded;
        EXPECT_TRUE(loaded.LoadString(id)) << id;
        EXPECT_EQ(loaded.str(), text) << id;
    }
}

}  // namespace
