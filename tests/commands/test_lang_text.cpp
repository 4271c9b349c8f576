// Language text files: the user's language first, then GB, then DL, with
// the percent macros expanded.
#include "test_output_home.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vm::test {
namespace {

class LangText : public OutputHome {
protected:
    void SetUp() override {
        OutputHome::SetUp();
        write_messages("gb", MAXMSG);
        write_messages("dl", MAXMSG);
        write_messages("ff", MAXMSG);
    }
    // readtext as a user of that language; returns its result and the output.
    static int show(const char* speech, const char* name, std::string& out_r) {
        int result = -1;
        script_reset();
        session([&] {
            std::snprintf(cursession()->user.speech, 4, "%s", speech);
            std::snprintf(cursession()->usercall, 7, "DL1ABC");
            result = readtext(name);
        });
        out_r = script_output(LINK);
        return result;
    }
};

struct fallback_case {
    const char* speech;
    const char* files;     // text files present: "ff gb dl"
    int result;
    const char* shown;
};

const fallback_case fallbacks[] = {
    {"FF", "ff gb dl", 1, "ff"},
    {"FF", "gb dl", 1, "gb"},
    {"FF", "dl", 1, "dl"},
    {"DL", "gb dl", 1, "dl"},
    {"FF", "", 0, ""},
};

TEST_F(LangText, FallsBackOnGbThenDl) {
    for (const auto& c : fallbacks) {
        SCOPED_TRACE(std::string(c.speech) + " / " + c.files);
        for (const char* ext : {"ff", "gb", "dl"}) {
            const std::string path = std::string("msg/info.") + ext;
            if (std::strstr(c.files, ext)) write_file(path, std::string("info ") + ext + "\r\n");
            else std::filesystem::remove(path);
        }
        std::string out;
        EXPECT_EQ(show(c.speech, "info", out), c.result);
        EXPECT_EQ(out, c.result ? "info " + std::string(c.shown) + "\r" : "");
    }
}

TEST_F(LangText, MacrosAreExpanded) {
    write_file("msg/ctext.gb", "Hello %c, 100%% %q\r\nend %");
    std::string out;
    EXPECT_EQ(show("GB", "ctext", out), 1);
    EXPECT_EQ(out, "Hello DL1ABC, 100% %q\rend %\r");   // a missing last line end is added
}

TEST_F(LangText, NamesCannotLeaveTheTextDirectory) {
    write_file("secret.gb", "no\r\n");
    std::string out;
    for (const char* name : {"../secret", "/etc/passwd", "a b", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(show("GB", name, out), 0);
        EXPECT_EQ(out, "");
    }
}

} // namespace
} // namespace vm::test
