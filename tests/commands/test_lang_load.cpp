// Message files: loading full, short and odd files, the escapes, the choice
// of the user's language, and unloading tables that were not used.
#include "test_output_home.h"

#include "config/params.h"
#include "kernel/systime.h"
#include "kernel/trace.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vm::test {
namespace {

// Message files are written, then texts are read through ms in a session with a chosen language
// code, and the texts, the loaded tables and the syslog are checked. A session keeps the table it
// found until its langgen no longer matches the global one. Unloading with msg_dealloc changes the
// global value, and setting the session's own to -1 makes just that session look again. Tests that
// go through several files call lang_clear in between, because a loaded table is used in place of
// the file.
class LangLoad : public OutputHome {
protected:
    // Runs body as a session whose user has the given language code.
    static void as_user(const char* speech, std::function<void()> body) {
        session([&] {
            std::snprintf(cursession()->user.speech, sizeof cursession()->user.speech, "%s", speech);
            body();
        });
    }
};

TEST_F(LangLoad, FullFile) {
    write_messages("gb", MAXMSG);
    par.tracelevel = 0;            // the load is a report
    std::string t0, t155, t476;
    as_user("GB", [&] {
        t0 = ms(0);
        t155 = ms(155);
        t476 = ms(476);
    });
    EXPECT_EQ(t0, "m0gb");
    EXPECT_EQ(t155, "%s (Y/N) ");
    // The last number: the table has 477 entries, counted from 0.
    EXPECT_EQ(t476, "m476gb");
    par.tracelevel = 1;
    EXPECT_NE(file("trace/syslog_r.vmr").find("msg/messages.gb: 477 lines"), std::string::npos);
}

TEST_F(LangLoad, ShortFileFillsTheRestWithTheOldFileNotice) {
    write_messages("gb", 10);
    std::string t9, t10, t476;
    as_user("GB", [&] {
        t9 = ms(9);
        t10 = ms(10);
        t476 = ms(476);
    });
    EXPECT_EQ(t9, "m9gb");
    EXPECT_EQ(t10, "!old messages file!");
    EXPECT_EQ(t476, "!old messages file!");
    // 477 entries less the 10 in the file leave 467. Number 9 is the last real text and 10 the
    // first to get the notice.
    EXPECT_NE(file("trace/syslog.vmr").find("msg/messages.gb: 467 lines missing"), std::string::npos);
}

struct odd_case {
    const char* what;
    std::string bytes;
    int number;
    std::string text;
};

// Well beyond the 198 characters that are kept, so the loader has to skip the remainder of the
// line.
const std::string longline = "\"" + std::string(400, 'x') + "\"";

// The number column matters as much as the text. Asking for 1 after an unclosed quote shows that
// the open text still takes number 0, and asking for 1 after the overlong line shows that its
// remainder takes none. In the escapes row the unknown \q vanishes with its letter, so "f\qg"
// becomes "fg". The junk row gives its length, 14, because of the NUL inside.
const odd_case odd_files[] = {
    {"empty file", "", 0, "!old messages file!"},
    {"title only", "Title\r\n", 0, "!old messages file!"},
    {"escapes", "T\n\"a\\\"b\\\\c\\ad\\ne\\rf\\qg\"\n", 0, "a\"b\\c\ad\ne\rfg"},
    {"text ends at a control character", "T\n\"ab\tcd\"\n", 0, "ab"},
    {"ESC stays", "T\n\"\x1b[1mbold\"\n", 0, "\x1b[1mbold"},
    {"no closing quote", "T\n\"open text\n\"next\"\n", 1, "next"},
    {"backslash at the end", "T\n\"ab\\\n", 0, "ab"},
    {"overlong line is cut to 198", "T\n" + longline + "\n\"2nd\"\n", 0, std::string(198, 'x')},
    {"rest of an overlong line is no message", "T\n" + longline + "\n\"2nd\"\n", 1, "2nd"},
    {"comment lines between", "T\n;c\n\n  \"not a text\"\n\"one\"\n", 0, "one"},
    {"binary junk", std::string("T\n\"a\0b\"\n\xff\xfe\"c\"\n", 14), 0, "a"},
    {"no line end at the end", "T\n\"last\"", 0, "last"},
};

TEST_F(LangLoad, OddFiles) {
    for (const auto& c : odd_files) {
        SCOPED_TRACE(c.what);
        // Without this the table from the row before would answer and the new file would not be
        // read.
        lang_clear();
        write_file("msg/messages.gb", c.bytes);
        std::string text;
        as_user("GB", [&] { text = ms(c.number); });
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(LangLoad, FileLongerThanTheTable) {
    std::string bytes = "T\n";
    // Twice as many texts as there is room for: the surplus must be dropped, neither replacing the
    // last entry nor running past the table.
    for (int i = 0; i < 2 * MAXMSG; ++i) bytes += "\"t" + std::to_string(i) + "\"\n";
    write_file("msg/messages.gb", bytes);
    std::string last;
    as_user("GB", [&] { last = ms(476); });
    EXPECT_EQ(last, "t476");
}

struct choice_case {
    const char* speech;
    const char* files;     // languages present
    const char* text;      // what ms(0) gives
};

const choice_case choices[] = {
    {"DL", "gb dl", "m0dl"},
    {"dl", "gb dl", "m0dl"},       // codes are compared without case
    {"FF", "gb dl", "m0gb"},       // unknown: GB
    {"", "gb dl", "m0gb"},
    {"FF", "dl", "m0dl"},          // no GB: DL
    {"FF", "ff", "m0ff"},
};

TEST_F(LangLoad, LanguageOfTheUser) {
    for (const auto& c : choices) {
        SCOPED_TRACE(std::string(c.speech) + " / " + c.files);
        lang_clear();
        // The files must go as well as the loaded tables, or a language absent from this row would
        // still be found.
        std::filesystem::remove_all("msg");
        for (const char* lang : {"gb", "dl", "ff"})
            if (std::strstr(c.files, lang)) write_messages(lang, MAXMSG);
        std::string text;
        as_user(c.speech, [&] { text = ms(0); });
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(LangLoad, NoLanguageAtAllIsFatalForTheTask) {
    std::filesystem::create_directories("msg");
    bool returned = false;
    as_user("GB", [&] {
        ms(1);
        returned = true;
    });
    // ms ends the task when it finds no language, so the line after the call is not reached.
    EXPECT_FALSE(returned);
    EXPECT_NE(file("trace/syslog.vmr").find("#F ms: no msg file ('msg/messages.gb' must exist)"),
              std::string::npos);
    EXPECT_STREQ(ms(1), "");   // outside a task there is nothing to end
}

TEST_F(LangLoad, SessionKeepsItsLanguageForOneGeneration) {
    write_messages("gb", MAXMSG);
    write_messages("dl", MAXMSG);
    std::string before, cached, after;
    as_user("DL", [&] {
        before = ms(0);
        std::snprintf(cursession()->user.speech, 4, "GB");
        cached = ms(0);                 // ALTER SPEECH alone changes nothing ...
        cursession()->langgen = -1;     // ... until the session looks again
        after = ms(0);
    });
    EXPECT_EQ(before, "m0dl");
    EXPECT_EQ(cached, "m0dl");
    EXPECT_EQ(after, "m0gb");
}

TEST_F(LangLoad, TextFileExtension) {
    write_messages("gb", MAXMSG);
    write_file("speech.vmr", "GB (EN) G M\r\nDL DL\r\n");
    write_messages("dl", MAXMSG);
    std::string gb, dl;
    as_user("GB", [&] { gb = ms(MSG_EXT); });
    as_user("DL", [&] { dl = ms(MSG_EXT); });
    EXPECT_EQ(gb, "EN");     // the letters after "(" in the prefix list
    EXPECT_EQ(dl, "DL");     // else the user's code
}

TEST_F(LangLoad, UnusedTablesAreUnloaded) {
    write_messages("gb", MAXMSG);
    write_messages("dl", MAXMSG);
    int gen_before = 0, gen_after = 0;
    bool gb_loaded = true, dl_loaded = false;
    std::string again;
    as_user("DL", [&] {
        ms(0);
        std::snprintf(cursession()->user.speech, 4, "GB");
        cursession()->langgen = -1;
        ms(0);
        // Moves the last use of GB to one more than MSG_IDLE ago. DL was used a moment ago and
        // serves as the table that must stay.
        langs[lang_index("GB")].lastuse = utctime() - std::int32_t(MSG_IDLE) - 1;
        gen_before = langgen;
        // With 0 only tables idle for too long are unloaded; the reload test passes 1 and drops a
        // table that is still in use.
        msg_dealloc(0);
        gen_after = langgen;
        gb_loaded = langs[lang_index("GB")].texts != nullptr;
        dl_loaded = langs[lang_index("DL")].texts != nullptr;
        // The session had settled on the GB table that is now gone. The changed generation is what
        // makes ms look it up afresh.
        again = ms(1);   // the session notices and loads its table again
    });
    EXPECT_NE(gen_after, gen_before);
    EXPECT_FALSE(gb_loaded);
    EXPECT_TRUE(dl_loaded);
    EXPECT_EQ(again, "m1gb");
}

TEST_F(LangLoad, ReloadRebuildsEverything) {
    write_messages("gb", MAXMSG);
    std::string before, after;
    as_user("GB", [&] {
        before = ms(0);
        // The stream is a temporary and closes at the end of this statement, so the whole file is
        // on disk before msg_dealloc makes the session read it again.
        std::ofstream("msg/messages.gb", std::ios::binary) << "T\r\n\"changed\"\r\n";
        msg_dealloc(1);
        after = ms(0);
    });
    EXPECT_EQ(before, "m0gb");
    EXPECT_EQ(after, "changed");
    EXPECT_NE(file("trace/syslog.vmr").find("new messages"), std::string::npos);
}

TEST_F(LangLoad, PutmFillsTheTextSafely) {
    std::filesystem::create_directories("msg");
    {
        std::ofstream out("msg/messages.gb", std::ios::binary);
        // Two arguments are passed for three places that could take one, plus a %n. The unmatched
        // %s and the %n have to come out as plain text, with nothing read or written through a
        // missing argument.
        out << "T\r\n\"Hello %s, %d new %s %n\\n\"\r\n";
    }
    session([] { putm(0, "DL1ABC", 3); });
    // The line end of the text leaves the link as a carriage return.
    EXPECT_EQ(script_output(LINK), "Hello DL1ABC, 3 new %s %n\r");
}

} // namespace
} // namespace vm::test
