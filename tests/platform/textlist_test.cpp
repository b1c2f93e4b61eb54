// The reader of the TAB-separated text lists: rows, comments, line ends, escapes of the
// last field, and the rows it refuses.
#include "platform/textlist.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextList, RowsWithTheLastFieldUnescaped)
{
    const std::string list = "# comment\r\n"
                             "\n"
                             "Sym_A\tname\tShort|Long text\r\n"
                             "Sym_B\tui\tTab\\there, line\\nfeed, back\\\\slash, \\q, end\\\n"
                             "Sym_C\tenum\tkeeps\ta TAB\n"
                             "Sym_D\tunit\t\n"
                             "Sym_E\tunit\t\xC2\xB0"
                             "C";
    std::vector<STextListRow> rows;
    std::string error;
    ASSERT_TRUE(ReadTextList(list, 3, rows, error)) << error;
    ASSERT_EQ(rows.size(), 5u);
    const struct
    {
        int line;
        const char* symbol;
        const char* kind;
        // The last field takes the rest of its line: a further TAB stays in it (Sym_C) and it may
        // be empty (Sym_D), while an empty field before it is refused.
        const char* text;
    } expected[] = {
        {3, "Sym_A", "name", "Short|Long text"},
        {4, "Sym_B", "ui", "Tab\there, line\nfeed, back\\slash, q, end\\"},
        {5, "Sym_C", "enum", "keeps\ta TAB"},
        {6, "Sym_D", "unit", ""},
        {7, "Sym_E", "unit",
         "\xC2\xB0"
         "C"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].nLine, expected[i].line);
        EXPECT_EQ(rows[i].fields, (std::vector<std::string>{expected[i].symbol, expected[i].kind, expected[i].text}))
            << expected[i].symbol;
    }

    // Two fields: an id and the rest of the line.
    ASSERT_TRUE(ReadTextList("57344\tTitle\twith TAB\n", 2, rows, error)) << error;
    // The vector still held the five rows of the first call, so one row here shows that the reader
    // replaces its output instead of appending.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"57344", "Title\twith TAB"}));
}

TEST(TextList, RefusesShortRowsEmptyLeadingFieldsAndBadUtf8)
{
    const struct
    {
        const char* list;
        const char* error;
        size_t rowsBefore;
    } cases[] = {
        {"A\tname\tok\nB\tname\n", "line 2: expected 3 fields", 1},
        {"A\tname\tok\n#x\n\nB only\n", "line 4: expected 3 fields", 1},
        {"\tname\ttext\n", "line 1: empty field 1", 0},
        {"A\t\ttext\n", "line 1: empty field 2", 0},
        {"A\tname\tGr\xFC\xDF\n", "not UTF-8", 0},
    };
    for (const auto& c : cases) {
        std::vector<STextListRow> rows;
        std::string error;
        EXPECT_FALSE(ReadTextList(c.list, 3, rows, error)) << c.list;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.list << " -> " << error;
        EXPECT_EQ(rows.size(), c.rowsBefore) << c.list;
    }
}
