#include "dxf/dxf_pair_follow.h"
#include "dxf/dxf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// The follower's steps over text, one word a read: "C<code>" for a group-code
// line, "V" for a value, "F" for a fault, "." for a read it passes over.
std::string Steps(const std::string& text, DxfPairRules rules) {
    DxfBytesSource memory;
    DxfReader r;
    DxfReaderOpen(&r, DxfSourceOfBytes(&memory, text.data(), text.size()));
    DxfPairFollow follow;
    DxfPairFollowOpen(&follow, rules);
    std::string steps;
    while (DxfReadLine(&r)) {
        DxfPairSeen seen = DxfPairFollowRead(&follow, &r);
        if (!steps.empty()) steps += ' ';
        switch (seen.step) {
            case DxfFollowNone: steps += '.'; break;
            case DxfFollowCode: steps += "C" + std::to_string(seen.code); break;
            case DxfFollowValue: steps += seen.code == 0 ? "V0" : "V"; break;
            case DxfFollowFault: steps += 'F'; break;
        }
    }
    return steps;
}

// The one pairing under the layer table's and watch's rules and under the
// pair reader's: where they part, each case shows both.
TEST(DxfPairFollow, RulesOfTheTwoReadings) {
    const std::string kLong(1500, 'x');  // a value longer than one read
    struct Case {
        const char* name;
        std::string text;
        const char* follow;  // kDxfFollowRules
        const char* reader;  // kDxfPairReaderRules
    };
    const Case cases[] = {
        {"pairs", "  0\nSECTION\n  2\nHEADER\n", "C0 V0 C2 V", "C0 V0 C2 V"},
        {"a long value's further piece", "  1\n" + kLong + "\n  0\nEOF\n", "C1 V . C0 V0", "C1 V . C0 V0"},
        {"blank lines first", "\n  \n  0\nEOF\n", ". . C0 V0", ". . C0 V0"},
        // The mark: on the first line that is not blank, or on the first line only.
        {"mark after a blank line", "\n\xEF\xBB\xBF  0\nEOF\n", ". C0 V0", ". F ."},
        {"mark alone on the first line", "\xEF\xBB\xBF\n  0\nEOF\n", "F . .", ". C0 V0"},
        // A second token: the code is the first, or a fault.
        {"two tokens", " 10 20\n1.0\n", "C10 V", "F ."},
        // A fault: lost for good, or resumed at a "0" followed by a name
        // (here a layer "0" and the next entity's name alike).
        {"fault", "  0\nLINE\nnot a code\n  8\n0\nLINE\n 10\n1.0\n", "C0 V0 F . . . . .",
         "C0 V0 F . . V0 C10 V"},
        {"no name after the zero", "oops\n  0\nlower\n  0\n\n 10\n", "F . . . . .", "F . . . . ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Steps(c.text, kDxfFollowRules), c.follow);
        EXPECT_EQ(Steps(c.text, kDxfPairReaderRules), c.reader);
    }
}

// Another pairing of the same lines may set the follower back in step, as
// the watch does at the end of the ENTITIES section.
TEST(DxfPairFollow, RejoinTakesTheNextReadAsAGroupZeroValue) {
    DxfPairFollow follow;
    DxfPairFollowOpen(&follow);
    DxfToken code{"0", 1, false};
    DxfToken name{"ENDSEC", 6, false};
    EXPECT_EQ(DxfPairFollowSee(&follow, code, "  0\n", true).step, DxfFollowCode);
    EXPECT_EQ(DxfPairFollowSee(&follow, name, "ENDSEC\n", true).step, DxfFollowValue);
    DxfPairFollowRejoin(&follow);
    DxfPairSeen seen = DxfPairFollowSee(&follow, name, "ENDSEC\n", true);
    EXPECT_EQ(seen.step, DxfFollowValue);
    EXPECT_EQ(seen.code, 0);
    EXPECT_EQ(DxfPairFollowSee(&follow, code, "  0\n", true).step, DxfFollowCode);
}

}  // namespace
