// Qt-free parts of the doc/view layer: menu and toolbar templates, menu merges, the
// text form of window placements, command maps and the console progress sink.
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "ui/cmdtarget.h"
#include "ui/menutemplate.h"
#include "ui/windowplacement.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include <sstream>

namespace {

const char* const kMenu = R"(
POPUP "&File"
  ITEM 57600 "&New\tCtrl+N"
  SEPARATOR
  POPUP "Recent"
    ITEM 57616 "1 \"a\\b\""
  END
END
POPUP "&Edit"
  ITEM 57635 "Cu&t"
END
)";

TEST(MenuTemplate, ParsesPopupsItemsSeparatorsAndEscapes)
{
    CMenuTemplate menu;
    ASSERT_TRUE(menu.Parse(kMenu));
    ASSERT_EQ(menu.m_items.size(), 2u);
    const CMenuItem& file = menu.m_items[0];
    EXPECT_EQ(file.m_strText, "&File");
    ASSERT_EQ(file.m_items.size(), 3u);
    EXPECT_EQ(file.m_items[0].m_nId, 57600u);
    EXPECT_EQ(file.m_items[0].m_strText, "&New\tCtrl+N");
    EXPECT_EQ(file.m_items[1].m_kind, CMenuItem::Separator);
    EXPECT_EQ(file.m_items[2].m_items[0].m_strText, "1 \"a\\b\"");
    EXPECT_EQ(menu.FindCommand(57616)->m_strText, "1 \"a\\b\"");
    EXPECT_EQ(menu.FindCommand(1), nullptr);
}

TEST(MenuTemplate, RejectsMalformedTemplates)
{
    const char* const bad[] = {
        "POPUP \"a\"\n ITEM 1 \"x\"\n",          // no END
        "END\n",                                 // END without POPUP
        "POPUP \"a\"\n ITEM x \"y\"\nEND\n",     // id not a number
        "POPUP \"a\"\n ITEM 70000 \"y\"\nEND\n", // id beyond 16 bits
        "POPUP a\nEND\n",                        // text not quoted
        "POPUP \"a\"\n BUTTON 1 x\nEND\n",       // unknown line
    };
    for (const char* text : bad) {
        CMenuTemplate menu;
        EXPECT_FALSE(menu.Parse(text)) << text;
        EXPECT_TRUE(menu.IsEmpty()) << text;
    }
}

TEST(MenuTemplate, MergeReplacesThePopupByPositionOrFirstCommand)
{
    CMenuTemplate source;
    ASSERT_TRUE(source.Parse(
        "POPUP \"s0\"\n ITEM 1 \"one\"\nEND\nPOPUP \"s1\"\n ITEM 2 \"two\"\n SEPARATOR\n ITEM 3 \"three\"\nEND\n"));
    struct Row
    {
        int nWhere;
        int nSub;
        bool merged;
        size_t popup; // the popup whose items change
    };
    const Row rows[] = {
        {1, 1, true, 1},       // position 1 (Edit)
        {57600, 1, true, 0},   // first item id 57600: File, wherever it stands
        {57635, 0, true, 1},   // first item id 57635: Edit
        {0x9000, 1, false, 0}, // matches nothing
        {1, 5, false, 0},      // no such submenu
    };
    for (const Row& r : rows) {
        CMenuTemplate menu;
        ASSERT_TRUE(menu.Parse(kMenu));
        const CMenuTemplate before = menu;
        EXPECT_EQ(menu.Merge(r.nWhere, source, r.nSub), r.merged) << r.nWhere;
        if (!r.merged) {
            EXPECT_EQ(menu.m_items[0].m_items.size(), before.m_items[0].m_items.size());
            EXPECT_EQ(menu.m_items[1].m_items.size(), before.m_items[1].m_items.size());
            continue;
        }
        const CMenuItem& popup = menu.m_items[r.popup];
        EXPECT_EQ(popup.m_strText, before.m_items[r.popup].m_strText) << "the popup keeps its text";
        ASSERT_EQ(popup.m_items.size(), source.m_items[static_cast<size_t>(r.nSub)].m_items.size());
        EXPECT_EQ(popup.m_items.front().m_nId, source.m_items[static_cast<size_t>(r.nSub)].m_items.front().m_nId);
    }
}

TEST(MenuTemplate, LanguageLibrariesHoldTheFrameMenusAndToolbars)
{
    for (const char* file : {"Hullan2E.so", "Hullan2G.so"}) {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / file));
        ASSERT_TRUE(GetResourceModule()) << file;
        for (unsigned id : {128u, 137u, 389u, 341u, 349u}) {
            CMenuTemplate menu;
            EXPECT_TRUE(menu.Load(id)) << file << " menu " << id;
            // Every command of a menu has a prompt and a tip.
            for (const auto& popup : menu.m_items) {
                for (const auto& item : popup.m_items) {
                    if (item.m_kind == CMenuItem::Command) {
                        EXPECT_TRUE(FindResString(item.m_nId)) << file << " string " << item.m_nId;
                    }
                }
            }
        }
        for (unsigned id : {128u, 129u, 132u, 133u, 136u, 137u, 138u, 377u, 378u, 379u, 425u, 429u}) {
            std::vector<CToolbarButton> buttons;
            EXPECT_TRUE(LoadToolbarTemplate(id, buttons)) << file << " toolbar " << id;
            for (const auto& b : buttons) {
                if (b.m_nId) {
                    EXPECT_NE(FindResString(b.m_nId).value_or("").find('\n'), std::string::npos) << b.m_nId;
                }
            }
        }
    }
    std::vector<CToolbarButton> buttons;
    EXPECT_FALSE(ParseToolbarTemplate("BUTTON 0 new\n", buttons));
    EXPECT_TRUE(ParseToolbarTemplate("BUTTON 5 new\nSEPARATOR\nBUTTON 6\n", buttons));
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1].m_nId, 0u);
    EXPECT_EQ(buttons[2].m_strIcon, "");
    SetResourceModule(nullptr);
}

// A project window replaces the main window's File menu by one of its own (a popup of
// menu 383, or the project's shared menus): each keeps the recent-file list, so that a
// project can be opened from the list while another one is open.
TEST(MenuTemplate, EveryFileMenuListsTheRecentFiles)
{
    constexpr unsigned kFileNew = 57600, kRecentFirst = 57616;
    for (const char* file : {"Hullan2E.so", "Hullan2G.so"}) {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / file));
        ASSERT_TRUE(GetResourceModule()) << file;
        int fileMenus = 0;
        for (unsigned id : {128u, 137u, 389u, 341u, 349u, 383u}) {
            CMenuTemplate menu;
            ASSERT_TRUE(menu.Load(id)) << file << " menu " << id;
            for (size_t i = 0; i < menu.m_items.size(); ++i) {
                const CMenuItem& popup = menu.m_items[i];
                if (popup.m_kind != CMenuItem::Popup || popup.m_items.empty() ||
                    popup.m_items.front().m_nId != kFileNew)
                    continue;
                ++fileMenus;
                const bool bRecent = std::any_of(popup.m_items.begin(), popup.m_items.end(),
                                                 [](const CMenuItem& item) { return item.m_nId == kRecentFirst; });
                EXPECT_TRUE(bRecent) << file << " menu " << id << " popup " << i;
            }
        }
        EXPECT_GT(fileMenus, 6) << file;
    }
    SetResourceModule(nullptr);
}

namespace {

// Every menu of the language libraries: the frames' menus, the child frames' shared menus
// and the submenus the child frames take their popups from (each popup there is one
// frame's variant, not an item of a menu bar).
const unsigned kFrameMenus[] = {137, 128, 389, 129, 133, 134, 136, 138, 139, 429,
                                349, 341, 342, 343, 344, 347, 423, 430, 367, 334};
const unsigned kSubmenuSets[] = {380, 381, 382, 383, 384, 385, 386, 387};

// The character after the single '&' of a text (before its tab), an ASCII letter in lower
// case; 0 without one. UTF-8 sequences are taken whole.
std::string Mnemonic(const std::string& text)
{
    const std::string t = text.substr(0, text.find('\t'));
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&')
            continue;
        if (t[i + 1] == '&') {
            ++i;
            continue;
        }
        size_t n = 1;
        const auto lead = static_cast<unsigned char>(t[i + 1]);
        if (lead >= 0xF0)
            n = 4;
        else if (lead >= 0xE0)
            n = 3;
        else if (lead >= 0xC0)
            n = 2;
        std::string m = t.substr(i + 1, n);
        if (n == 1)
            m[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(m[0])));
        return m;
    }
    return {};
}

// Offences of one popup's items and of the popups under them: two items with one mnemonic.
void CheckMnemonics(const std::vector<CMenuItem>& items, const std::string& where, std::vector<std::string>& out)
{
    std::map<std::string, std::string> seen;
    for (const CMenuItem& item : items) {
        if (item.m_kind == CMenuItem::Separator)
            continue;
        if (const std::string m = Mnemonic(item.m_strText); !m.empty()) {
            const auto [it, bNew] = seen.emplace(m, item.m_strText);
            if (!bNew)
                out.push_back(where + ": \"" + it->second + "\" and \"" + item.m_strText + "\"");
        }
        if (item.m_kind == CMenuItem::Popup)
            CheckMnemonics(item.m_items, where + " > " + item.m_strText, out);
    }
}

// The items' shape without their texts: ids, separators and popups.
std::string Shape(const std::vector<CMenuItem>& items)
{
    std::string out;
    for (const CMenuItem& item : items) {
        if (item.m_kind == CMenuItem::Separator)
            out += "-,";
        else if (item.m_kind == CMenuItem::Popup)
            out += "[" + Shape(item.m_items) + "],";
        else
            out += std::to_string(item.m_nId) + ",";
    }
    return out;
}

} // namespace

// Menus are used by keys in both languages: no two items of one menu (or of a menu bar)
// share a mnemonic, and the German and English menus hold the same items in the same
// places, so that a project shows the same commands in either language.
TEST(MenuTemplate, MnemonicsAreUniqueAndBothLanguagesHoldTheSameItems)
{
    std::map<unsigned, std::string> shapes[2];
    int language = 0;
    for (const char* file : {"Hullan2E.so", "Hullan2G.so"}) {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / file));
        ASSERT_TRUE(GetResourceModule()) << file;
        std::vector<std::string> offences;
        for (unsigned id : kFrameMenus) {
            CMenuTemplate menu;
            ASSERT_TRUE(menu.Load(id)) << file << " menu " << id;
            CheckMnemonics(menu.m_items, std::string(file) + " menu " + std::to_string(id), offences);
            shapes[language][id] = Shape(menu.m_items);
        }
        for (unsigned id : kSubmenuSets) {
            CMenuTemplate menu;
            ASSERT_TRUE(menu.Load(id)) << file << " menu " << id;
            for (size_t i = 0; i < menu.m_items.size(); ++i)
                CheckMnemonics(menu.m_items[i].m_items,
                               std::string(file) + " menu " + std::to_string(id) + " popup " + std::to_string(i) +
                                   " " + menu.m_items[i].m_strText,
                               offences);
            shapes[language][id] = Shape(menu.m_items);
        }
        for (const std::string& o : offences)
            ADD_FAILURE() << o;
        ++language;
    }
    EXPECT_EQ(shapes[0], shapes[1]);
    SetResourceModule(nullptr);
}

TEST(WindowPlacement, TextFormHasTenFieldsAndASizeFloor)
{
    WINDOWPLACEMENT wp;
    wp.flags = 2;
    wp.showCmd = SW_SHOWMAXIMIZED;
    wp.rcNormalPosition = {10, 20, 810, 620};
    const std::string text = FormatPlacement(wp);
    EXPECT_EQ(text, "2,3,-1,-1,-1,-1,10,20,810,620");
    WINDOWPLACEMENT back;
    ASSERT_TRUE(ParsePlacement(text, back));
    EXPECT_EQ(back.showCmd, 3u);
    EXPECT_EQ(back.rcNormalPosition.Width(), 800);

    const char* const rejected[] = {
        "0,1,-1,-1,-1,-1,10,10,60,40",                  // 50 x 30
        "0,1,-1,-1,-1,-1,0,0,99,50",                    // one pixel too narrow
        "0,1,-1,-1,-1,-1,0,0,100,49",                   // one pixel too low
        "0,1,-1,-1,-1,-1,0,0,100",                      // nine fields
        "0,1,-1,-1,-1,-1,0,0,100,50,7",                 // eleven fields
        "0,1,-1,-1,-1,-1,0,0,1e3,50",                   // not a whole number
        "0,1,-1,-1,-1,-1,-2147483648,0,2147483647,50",  // wider than an int holds
        "0,1,-1,-1,-1,-1,0,2147483647,100,-2147483648", // negative height, not wrapped round
        "",
    };
    for (const char* t : rejected) {
        WINDOWPLACEMENT out;
        EXPECT_FALSE(ParsePlacement(t, out)) << t;
    }
    WINDOWPLACEMENT smallest;
    EXPECT_TRUE(ParsePlacement("0,1,-1,-1,-1,-1,0,0,100,50", smallest));

    int x, y, cx, cy;
    EXPECT_FALSE(ReadWindowPosProfile("Dialog", x, y, cx, cy));
    ASSERT_TRUE(WriteWindowPosProfile("Dialog", 5, 6, 70, 80));
    ASSERT_TRUE(ReadWindowPosProfile("Dialog", x, y, cx, cy));
    EXPECT_EQ((std::vector<int>{x, y, cx, cy}), (std::vector<int>{5, 6, 70, 80}));
}

TEST(CmdTarget, UpdateFallsBackToTheCommandHandler)
{
    CCmdTarget target;
    target.OnCommand(1, [] {});
    target.OnCommandRange(10, 19, [](unsigned) {});
    target.OnUpdateCommand(2, [](CCmdUI& ui) { ui.SetCheck(1); }); // checks, leaves enabling to the map
    target.OnCommand(2, [] {});
    target.OnUpdateCommand(3, [](CCmdUI& ui) { ui.Enable(false); });
    target.OnCommand(3, [] {});
    struct Row
    {
        unsigned id;
        bool enabled;
        int check;
    };
    const Row rows[] = {{1, true, 0}, {15, true, 0}, {2, true, 1}, {3, false, 0}, {4, false, 0}, {20, false, 0}};
    for (const Row& r : rows) {
        CCmdUI ui(r.id);
        DoCmdUpdate(target, ui);
        EXPECT_EQ(ui.m_bEnabled, r.enabled) << r.id;
        EXPECT_EQ(ui.m_nCheck, r.check) << r.id;
    }
    unsigned got = 0;
    target.OnCommandRange(30, 31, [&](unsigned id) { got = id; });
    EXPECT_TRUE(target.OnCmdMsg(31, ECmdCode::Command, nullptr));
    EXPECT_EQ(got, 31u);
    EXPECT_FALSE(target.OnCmdMsg(32, ECmdCode::Command, nullptr));
}

TEST(ProgressSink, ConsoleSinkKeepsStateAndLog)
{
    std::ostringstream out;
    platform::CConsoleProgressSink sink(&out, [](unsigned id) -> std::optional<std::string> {
        if (id == 7)
            return std::string("seven\n");
        return std::nullopt;
    });
    EXPECT_TRUE(sink.Show(265));
    sink.SetRange(0, 10, 4);
    sink.SetCounter(1, 3);
    EXPECT_EQ(sink.StepIt(), 4);
    EXPECT_EQ(sink.StepIt(), 8);
    EXPECT_EQ(sink.StepIt(), 12);
    EXPECT_EQ(sink.StepIt(), 16); // at the maximum: the position stays
    EXPECT_EQ(sink.GetPos(), 12);
    sink.AppendLog("a\n");
    sink.AppendLogRes(7);
    sink.AppendLogRes(8);
    EXPECT_EQ(out.str(), "a\nseven\n#8");
    EXPECT_EQ(sink.GetLastMessage(), "#8");
    EXPECT_FALSE(sink.Show(265)); // open: only the counter is emptied
    EXPECT_EQ(sink.GetCounterText(), "");
    EXPECT_EQ(sink.GetLog(), "a\nseven\n#8");
    EXPECT_TRUE(sink.SetBarActive(false));
    sink.SetPos(3);
    EXPECT_EQ(sink.GetPos(), 3);
    EXPECT_EQ(sink.GetBarPos(), 12);
    EXPECT_EQ(sink.StepIt(), 0);

    // The program's sinks: a registered one replaces the console sink.
    platform::CConsoleProgressSink mine;
    platform::SetProgressSink(1, &mine);
    EXPECT_EQ(&platform::GetProgressSink(1), &mine);
    EXPECT_NE(&platform::GetProgressSink(0), &mine);
    platform::SetProgressSink(1, nullptr);
    EXPECT_NE(&platform::GetProgressSink(1), &mine);
}

} // namespace
