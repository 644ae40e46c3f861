// The rules that turn a typed answer into names: the quote rule, which names
// are drawings, and the document's name beside the drawing's.
#include "app/file_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NameCase {
    const char* typed;
    const char* want;
};

TEST(FileNameUnquote, QuoteRule) {
    const NameCase kCases[] = {
        {"part.dxf", "part.dxf"},
        {"\"part.dxf\"", "part.dxf"},
        {"\"my part.dxf\" trailing", "my part.dxf"},
        {"\"no closing quote.dxf", "no closing quote.dxf"},
        {"\"\"", ""},
        {"\"", ""},
        {" \"lead.dxf\"", " \"lead.dxf\""},  // only a quote in the first place counts
        {"in\"side.dxf\"", "in\"side.dxf\""},
        {"\" blanks kept \"", " blanks kept "},
    };
    for (const NameCase& c : kCases) {
        SCOPED_TRACE(c.typed);
        std::string name = c.typed;
        FileNameUnquote(name.data());
        EXPECT_STREQ(name.c_str(), c.want);
    }
}

TEST(FileNameIsDxf, OnlyTheFirstDxfAtTheEnd) {
    struct Case {
        const char* name;
        bool dxf;
    };
    const Case kCases[] = {
        {"part.dxf", true},
        {".dxf", true},
        {"folder/part.dxf", true},
        {"a b.dxf", true},
        {"part.DXF", false},  // the test is case-sensitive
        {"part.Dxf", false},
        {"part.dxf.dxf", false},  // the first ".dxf" is not the last four characters
        {"a.dxf/part.dxf", false},
        {"part.dxf ", false},
        {"part.dx", false},
        {"dxf", false},
        {"", false},
        {"part.kmx", false},
        {"partdxf", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileNameIsDxf(c.name), c.dxf);
    }
}

TEST(FileNameToKmx, FinalExtensionReplaced) {
    const NameCase kCases[] = {
        {"part.dxf", "part.kmx"},
        {".dxf", ".kmx"},
        {"a.b/c.d.dxf", "a.b/c.d.kmx"},
        {"my part.dxf", "my part.kmx"},
        {"\xff\x01.dxf", "\xff\x01.kmx"},
    };
    for (const NameCase& c : kCases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(FileNameIsDxf(c.typed));
        std::string in = c.typed;
        // Exactly the room the contract promises, so a sanitizer sees any overrun.
        std::vector<char> out(in.size() + 1, 'X');
        FileNameToKmx(in.c_str(), out.data());
        EXPECT_STREQ(out.data(), c.want);
        EXPECT_EQ(in, c.typed);
    }
}

}  // namespace
