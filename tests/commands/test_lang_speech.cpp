// The language table: "speech.vmr" and its defaults, the languages found
// below "msg", and the language of a call by its prefix.
#include "test_output_home.h"

#include "config/params.h"

#include <gtest/gtest.h>

namespace vm::test {
namespace {

// Writes message files and language tables into the test home, then checks which language a call,
// a code or a search yields. The code under test works on shared state: par.callformat picks the
// ham (0) or CB (1) default table, and langs, nlangs and langgen hold what the last search found.
// A test therefore has to write its files and set par.callformat before it looks anything up.
// speech_default supplies the expected table text, and the system log shows how a search judged
// the table and the files.
class Speech : public OutputHome {
protected:
    void TearDown() override {
        // par outlives the test, so the CB setting is taken back here; otherwise the next test
        // would start with the wrong default table.
        par.callformat = 0;
        OutputHome::TearDown();
    }
    // A message file (only its title line) for every language of the default table.
    static void all_languages() {
        for (const char* code : {"gb", "ct", "dl", "ea", "ff", "ha", "hrv", "i", "ja", "lx", "nl",
                                 "ok", "om", "pl", "rus", "s5", "ta", "trk", "bad", "bay", "bw",
                                 "kl", "pf", "dla"})
            write_file(std::string("msg/messages.") + code, std::string("Title ") + code + "\r\n");
    }
};

struct call_case {
    const char* call;
    const char* lang;
};

const call_case ham_calls[] = {
    {"W1AW", "GB"},        // nothing for "W1A" or "W1": the one-letter prefix decides
    {"K1ABC", "GB"},
    {"G4XYZ", "GB"},
    {"VE3ABC", "GB"},
    {"VE2ABC", "FF"},      // the longer prefix wins over VE
    {"DL1ABC", "DL"},
    {"db0xyz", "DL"},      // letter case does not matter
    {"OE1XYZ", "DL"},
    {"HB9ABC", "DL"},
    {"IN3ABC", "DL"},
    {"IW3ABC", "DL"},
    {"IW2ABC", "I"},       // IW3 is no hit for IW: a digit follows in the list
    {"I1ABC", "I"},
    {"F6ABC", "FF"},
    {"ON4ABC", "FF"},
    {"TK5ABC", "FF"},      // T
    {"T91ABC", "HRV"},
    {"9A1ABC", "HRV"},
    {"TA1ABC", "TA"},
    {"JA1ABC", "JA"},
    {"7K1ABC", "JA"},
    {"PA3ABC", "NL"},
    {"SP5ABC", "PL"},
    {"UA3ABC", "RUS"},
    {"R1ABC", "RUS"},
    {"S51ABC", "S5"},
    {"XE1ABC", "EA"},
    {"CT1ABC", "CT"},
    {"HA5ABC", "HA"},
    {"LX1ABC", "LX"},
    {"OK1ABC", "OK"},
    {"OM3ABC", "OM"},
    {"ZS6ABC", "??"},
    {"", "??"},
};

TEST_F(Speech, LanguageOfACallHam) {
    all_languages();
    for (const auto& c : ham_calls) {
        SCOPED_TRACE(c.call);
        EXPECT_STREQ(speechofcall(c.call), c.lang);
    }
}

const call_case cb_calls[] = {
    {"USA123", "GB"},
    {"UK45", "GB"},
    {"D123", "DL"},
    {"DB123", "DL"},
    {"FRA12", "FF"},
    {"ITA1", "I"},
    {"POL7", "PL"},
    {"W1AW", "??"},
};

TEST_F(Speech, LanguageOfACallCb) {
    // Has to come before the first lookup, since the default table follows the call format in
    // force when it is written.
    par.callformat = 1;
    all_languages();
    for (const auto& c : cb_calls) {
        SCOPED_TRACE(c.call);
        EXPECT_STREQ(speechofcall(c.call), c.lang);
    }
}

TEST_F(Speech, OnlyLanguagesWithAFileCount) {
    write_messages("gb", 1);
    EXPECT_STREQ(speechofcall("W1AW"), "GB");
    // The DL line of the default table matches this call, but there is no messages.dl, so the
    // language does not count.
    EXPECT_STREQ(speechofcall("DL1ABC"), "??");
    EXPECT_EQ(validspeech("gb"), 1);
    EXPECT_EQ(validspeech("DL"), 0);
}

TEST_F(Speech, DefaultTableIsWrittenWhenMissing) {
    const struct {
        int callformat;
        const char* report;
    } variants[] = {{0, "speech.vmr (ham) created"}, {1, "speech.vmr (cb) created"}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.report);
        lang_clear();
        // Without the removal the second pass would find the ham table of the first one and read
        // it instead of writing the CB table.
        std::filesystem::remove("speech.vmr");
        par.callformat = v.callformat;
        msg_search();
        EXPECT_EQ(file("speech.vmr"), speech_default(v.callformat));
        // The log may still hold the line of the first pass; "(ham)" and "(cb)" keep the two
        // apart.
        EXPECT_NE(file("trace/syslog.vmr").find(v.report), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists("speech.$$$"));
    }
}

TEST_F(Speech, DefaultTableLines) {
    const std::string ham = speech_default(0);
    // 23 characters of text plus CR LF make 25, so the whole first line is compared, its end
    // included.
    EXPECT_EQ(ham.substr(0, 25), "GB A EI G K M N VE VK W\r\n");
    EXPECT_NE(ham.find("\r\nDL DB DC DD DEU DF DG DH DJ DK DL DM DN DO OE HB IN3 IW3\r\n"),
              std::string::npos);
    EXPECT_NE(ham.find("\r\nFF F ON 3A 3C VE2 VA2 VE9 T\r\n"), std::string::npos);
    EXPECT_EQ(count_of(ham, "\r\n"), 24);
    const std::string cb = speech_default(1);
    EXPECT_EQ(cb.substr(0, 23), "GB AUS UK ENG SCO USA\r\n");
    // A code without prefixes is a valid line; when read it gets the prefixes " NONE", as DL does
    // in ExistingTableIsRead.
    EXPECT_NE(cb.find("\r\nOM\r\n"), std::string::npos);
    EXPECT_EQ(count_of(cb, "\r\n"), 24);
}

TEST_F(Speech, ExistingTableIsRead) {
    write_file("speech.vmr", "; languages\r\nGB a b ; comment\r\n\r\nDL\r\n   \r\nENGLISH X\r\n");
    write_messages("gb", 1);
    write_messages("dl", 1);
    write_messages("eng", 1);
    msg_search();
    ASSERT_EQ(nlangs, 3);
    EXPECT_STREQ(langs[lang_index("GB")].prefixes, " A B");
    EXPECT_STREQ(langs[lang_index("DL")].prefixes, " NONE");
    EXPECT_STREQ(langs[lang_index("ENG")].prefixes, " X");   // the code word is cut to 3
    EXPECT_STREQ(langs[lang_index("GB")].title, " Fixture");
    const std::string log = file("trace/syslog.vmr");
    EXPECT_NE(log.find("speech.vmr has corrupt format, line 3"), std::string::npos);
    EXPECT_NE(log.find("speech.vmr has corrupt format, line 5"), std::string::npos);
}

TEST_F(Speech, WhichFilesAreLanguages) {
    write_messages("gb", 1);
    write_file("msg/messages.bak", "old\r\n");
    write_file("msg/messages.1ab", "x\r\n");
    write_file("msg/ctext.gb", "text\r\n");
    // XX is missing from the default table, so it is appended after GB with a log entry. The .bak,
    // .1ab and ctext files add no language, which leaves two.
    write_file("msg/messages.xx", "\r\n");
    msg_search();
    ASSERT_EQ(nlangs, 2);
    EXPECT_EQ(lang_index("GB"), 0);          // in the order of speech.vmr
    EXPECT_EQ(lang_index("XX"), 1);
    EXPECT_STREQ(langs[1].prefixes, " NONE");
    EXPECT_STREQ(langs[1].title, " XX");     // empty first line: the code
    EXPECT_NE(file("trace/syslog.vmr").find("XX not defined in speech.vmr"), std::string::npos);
}

TEST_F(Speech, ListOfLanguages) {
    // The files are written DL first, but the list follows the table, GB first. Titles are kept
    // with a leading blank, hence two blanks after the colon.
    write_file("speech.vmr", "GB G M\r\nDL DL DB\r\n");
    write_messages("dl", 1, "Deutsch");
    write_messages("gb", 1, "English");
    session([] { listspeech(); });
    EXPECT_EQ(script_output(LINK), " GB:  English ( G M )\r DL:  Deutsch ( DL DB )\r");
}

TEST_F(Speech, RebuildingChangesTheGeneration) {
    write_messages("gb", 1);
    msg_search();
    // Taken after a first search, so the comparison is between two complete searches over
    // unchanged files.
    const int before = langgen;
    msg_search();
    EXPECT_NE(langgen, before);
    EXPECT_NE(langgen, 0);
}

} // namespace
} // namespace vm::test
