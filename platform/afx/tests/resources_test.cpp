// Resources in the text format: lookups in the compiled-in set, dialog units,
// and what the parser refuses.
#include <gtest/gtest.h>

#include "afx/afx.h"

TEST(afx_Resources, TheCompiledSetHasStringsMenusIconsAndDialogs) {
    HINSTANCE program = afx::ResourceHandleOf("");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(afx::ResourceErrors(program).empty());
    CString title;
    char text[64];
    // The result counts characters without the terminating zero: "Test App" is 8. An id without a
    // string gives 0.
    EXPECT_EQ(LoadString(nullptr, 57344, text, sizeof text), 8);
    EXPECT_STREQ(text, "Test App");
    EXPECT_EQ(LoadString(nullptr, 4, text, sizeof text), 0);
    CString loaded = "kept";
    // A failed load must leave the old contents, so a caller can preset a fallback.
    EXPECT_FALSE(loaded.LoadString(4));
    EXPECT_EQ(loaded, "kept");
    EXPECT_TRUE(loaded.LoadString(3001));
    EXPECT_EQ(loaded, "Please input user's name.");
    const afx::DialogTemplate* dialog = afx::FindDialogTemplate(nullptr, MAKEINTRESOURCE(200));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, "Test dialog");
    EXPECT_EQ(dialog->fontFace, "Times New Roman");
    EXPECT_EQ(dialog->items.front().id, 1);
    // Compared as a whole, so one extra style bit on the button would fail, while the dialog's
    // style is tested for a single bit.
    EXPECT_EQ(dialog->items.front().style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    EXPECT_NE(dialog->style & DS_CENTER, 0u);
    HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(128));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(GetMenuItemID(menu, 0), 57665u);
    DestroyMenu(menu);
    HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(128));
    SIZE size{};
    ASSERT_TRUE(GetIconSize(icon, &size));
    EXPECT_EQ(size.cx, 32);
    DestroyIcon(icon);
    // Lookup by name follows the same rule as by id: nothing found gives null.
    EXPECT_EQ(LoadIcon(nullptr, "NOSUCH"), nullptr);
}

TEST(afx_Resources, DialogUnitsFollowTheTemplateFont) {
    CDialog dialog(200u);
    // Created modeless, so no loop runs and the test has to destroy the window itself.
    ASSERT_TRUE(dialog.Create(200u));
    CRect client;
    dialog.GetClientRect(&client);
    // Times New Roman 9 points is 12 pixels: 6 by 12 base units headless.
    EXPECT_EQ(client.Width(), 120 * 6 / 4);
    EXPECT_EQ(client.Height(), 60 * 12 / 8);
    CRect ok;
    dialog.GetDlgItem(IDOK)->GetWindowRect(&ok);
    dialog.ScreenToClient(&ok);
    // Both axes scale by 1.5 here, so this is a button at (10, 40) of 40 by 14 units: 10 becomes
    // 15, 40 becomes 60, and 14 becomes 21.
    EXPECT_EQ(ok, CRect(15, 60, 75, 81));
    dialog.DestroyWindow();
}

struct BadText {
    const char* name;
    const char* text;
    const char* error;
};

class afx_ResourceText : public ::testing::TestWithParam<BadText> {};

TEST_P(afx_ResourceText, RefusesLineByLine) {
    // The list names the files that count as present, which makes none.png a missing one.
    const auto errors = afx::CheckResourceText(GetParam().text, {"ok.png"});
    // One mistake must give one error, with no follow-ups from the lines after it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, afx_ResourceText,
    ::testing::Values(
        BadText{"Unterminated", "string 1 \"abc\n", "line 1: unterminated text"},
        BadText{"StringWithoutText", "string 1 abc\n", "line 1: string <id> \"text\""},
        BadText{"MissingFile", "icon A none.png\n", "line 1: no file none.png"},
        BadText{"UnknownStatement", "# fine\nbitmap 1 x\n", "line 2: unknown statement bitmap"},
        BadText{"UnknownStyle", "dialog 1 0 0 1 1\n control 1 Static \"\" 0 0 1 1 wobbly\nend\n",
                "line 2: unknown style wobbly for Static"},
        BadText{"MissingEnd", "menu 1\n item 1 \"a\"\n", "line 3: missing end"}),
    [](const auto& info) { return std::string(info.param.name); });
