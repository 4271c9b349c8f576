// The shipped English language file "msg/messages.gb", read with the loader's own rules:
// all 477 texts present and closed, short enough, and holding only placeholders that the
// text formatter fills, in the kinds their callers pass.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int message_count = 477;
constexpr std::size_t max_text = 198;   // characters the loader copies of one text
constexpr std::size_t max_line = 198;   // longer lines would be split by the loader's line reads
constexpr std::size_t max_title = 68;

std::filesystem::path messages_path()
{
    return std::filesystem::path(__FILE__).parent_path() / "../../data/msg/messages.gb";
}

// One text as the loader would store it, plus what a careful author wants to know.
struct decoded {
    std::string text;
    bool closed = false;      // ended at an unescaped quote, not at a control character or line end
    bool bad_escape = false;  // an escape the loader turns into nothing
};

// `line` starts after the opening quote.
decoded decode(const std::string& line)
{
    decoded d;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '"') {
            d.closed = true;
            return d;
        }
        if (c < 32 && c != 27)
            return d;
        if (c != '\\') {
            d.text += char(c);
            continue;
        }
        if (++i == line.size())
            return d;
        switch (line[i]) {
        case '"': d.text += '"'; break;
        case '\\': d.text += '\\'; break;
        case 'a': d.text += '\a'; break;
        case 'n': d.text += '\n'; break;
        case 'r': d.text += '\r'; break;
        default: d.bad_escape = true; break;
        }
    }
    return d;
}

// The placeholders of a text as a kind string: 'd' for every number conversion
// (%d %i %u %ld %lu %x), 'c', 's'. `ok` is false when a '%' starts anything else,
// which the formatter would print as it stands.
struct conversions {
    std::string kinds;
    bool ok = true;
};

conversions scan_conversions(const std::string& text)
{
    conversions r;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        std::size_t j = i + 1;
        while (j < text.size() && std::string_view("-+ #0").find(text[j]) != std::string_view::npos)
            ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        if (j < text.size() && text[j] == '.') {
            ++j;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
        }
        const bool is_long = j < text.size() && text[j] == 'l';
        if (is_long)
            ++j;
        const char conv = j < text.size() ? text[j] : '\0';
        const std::string_view allowed = is_long ? "du" : "diuxcs";
        if (conv == '\0' || allowed.find(conv) == std::string_view::npos) {
            r.ok = false;
            return r;
        }
        r.kinds += (conv == 'c' || conv == 's') ? conv : 'd';
        i = j;
    }
    return r;
}

struct message_file {
    bool opened = false;
    std::string title;
    std::vector<decoded> texts;      // every quote line, in file order
    std::vector<int> long_lines;     // 1-based line numbers over max_line
};

message_file read_messages(const std::filesystem::path& path)
{
    message_file f;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return f;
    f.opened = true;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > max_line)
            f.long_lines.push_back(number);
        if (number == 1)
            f.title = line;
        if (!line.empty() && line[0] == '"')
            f.texts.push_back(decode(line.substr(1)));
    }
    return f;
}

const message_file& shipped()
{
    static const message_file f = read_messages(messages_path());
    return f;
}

class MessagesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shipped().opened) << "cannot read " << messages_path();
    }
};

// ---- the checker itself ----------------------------------------------------------------

TEST(MessagesFileReader, DecodesLikeTheLoader)
{
    struct decode_case {
        const char* line;   // after the opening quote
        const char* text;
        bool closed;
        bool bad_escape;
    };
    const decode_case cases[] = {
        {R"(plain")", "plain", true, false},
        {R"(a\"b\\c\a\n\r")", "a\"b\\c\a\n\r", true, false},
        {R"(no end)", "no end", false, false},
        {"tab\tcut\"", "tab", false, false},
        {"esc\x1b[1mok\"", "esc\x1b[1mok", true, false},
        {R"(odd\qescape")", "oddescape", true, true},
        {R"(trailing\)", "trailing", false, false},
        {R"(" after)", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const decoded d = decode(c.line);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.closed, c.closed);
        EXPECT_EQ(d.bad_escape, c.bad_escape);
    }
}

TEST(MessagesFileReader, ScansOnlyTheFormatterConversions)
{
    struct scan_case {
        const char* text;
        bool ok;
        const char* kinds;
    };
    const scan_case cases[] = {
        {"no placeholder", true, ""},
        {"%s (Y/N)? ", true, "s"},
        {"%-6s %3d %05u %lu %ld %x %04x %c %.22s %-20d", true, "sddddddcsd"},
        {"%i and %+d", true, "dd"},
        {"100%", false, ""},
        {"%% sign", false, ""},
        {"%f", false, ""},
        {"%lx", false, ""},
        {"%*d", false, ""},
        {"%p", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const conversions r = scan_conversions(c.text);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.kinds, c.kinds);
        }
    }
}

// ---- the shipped file --------------------------------------------------------------------

TEST_F(MessagesFile, FirstLineIsTheLanguageTitle)
{
    const std::string& title = shipped().title;
    EXPECT_FALSE(title.empty());
    EXPECT_LE(title.size(), max_title);
    EXPECT_NE(title.front(), '"') << "the title line would be read as message 0";
}

TEST_F(MessagesFile, HoldsEveryMessageOnce)
{
    EXPECT_EQ(shipped().texts.size(), std::size_t(message_count));
    EXPECT_TRUE(shipped().long_lines.empty())
        << "first line over " << max_line << " characters: " << shipped().long_lines.front();
}

TEST_F(MessagesFile, EveryTextIsClosedAndFits)
{
    const auto& texts = shipped().texts;
    for (std::size_t n = 0; n < texts.size(); ++n) {
        SCOPED_TRACE("message " + std::to_string(n));
        EXPECT_TRUE(texts[n].closed) << "no closing quote";
        EXPECT_FALSE(texts[n].bad_escape) << "unknown escape";
        EXPECT_LE(texts[n].text.size(), max_text);
    }
}

TEST_F(MessagesFile, PlaceholdersAreOnlyTheAcceptedOnes)
{
    const auto& texts = shipped().texts;
    for (std::size_t n = 0; n < texts.size(); ++n)
        EXPECT_TRUE(scan_conversions(texts[n].text).ok) << "message " << n << ": " << texts[n].text;
}

// Numbers whose arguments the callers fix: the kinds in order ("" = no arguments, so no
// placeholder may appear that would then be printed as it stands).
const std::map<int, std::string> expected_kinds = {
    {1, "s"},      {5, "s"},      {7, "ds"},     {8, ""},       {9, "sd"},     {10, ""},
    {12, "s"},     {13, ""},      {14, ""},      {16, ""},      {18, "s"},     {20, ""},
    {21, ""},      {22, ""},      {24, ""},      {26, ""},      {29, "s"},     {30, "ds"},
    {31, ""},      {32, ""},      {35, "s"},     {39, "s"},     {40, ""},      {41, ""},
    {42, ""},      {43, ""},      {44, ""},      {45, ""},      {46, ""},      {47, ""},
    {48, ""},      {49, ""},      {50, ""},      {52, "s"},     {53, "s"},     {55, "s"},
    {56, "s"},     {59, ""},      {60, "d"},     {62, ""},      {63, ""},      {64, "d"},
    {65, ""},      {66, "s"},     {68, "s"},     {69, "dd"},    {70, "s"},     {73, "s"},
    {75, "ss"},    {76, "s"},     {78, "s"},     {79, "d"},     {81, "s"},     {87, "s"},
    {92, "s"},     {94, ""},      {95, "s"},     {96, "cs"},    {97, "s"},     {98, "s"},
    {99, "s"},     {100, "s"},    {101, "s"},    {102, "d"},    {103, "d"},    {104, "d"},
    {105, "s"},    {106, "s"},    {107, "s"},    {108, "s"},    {109, "s"},    {110, "s"},
    {111, "s"},    {113, "s"},    {114, "s"},    {115, "s"},    {116, "s"},    {117, "dddd"},
    {118, "s"},    {119, "s"},    {120, ""},     {122, "s"},    {127, "s"},    {132, "d"},
    {134, "d"},    {143, ""},     {146, "s"},    {148, "s"},    {149, "s"},    {151, "sd"},
    {152, "d"},    {153, "d"},    {154, "d"},    {155, "s"},    {156, ""},     {158, "ss"},
    {159, "s"},    {160, "ddd"},  {161, "s"},    {165, "s"},    {170, "s"},    {172, "s"},
    {175, "ss"},   {177, "s"},    {178, "s"},    {179, "s"},    {180, "s"},    {202, ""},
    {203, ""},     {204, ""},     {246, "s"},    {259, "dd"},   {265, "s"},    {266, ""},
    {267, ""},     {268, ""},     {269, ""},     {270, ""},     {271, "sddd"}, {272, "sddd"},
    {274, "s"},    {275, "sd"},   {276, "s"},    {284, "s"},    {285, "sd"},   {302, "d"},
    {307, "d"},    {322, "d"},    {326, "d"},    {333, "ss"},   {334, "d"},    {336, "sdd"},
    {356, "ds"},   {360, "s"},    {361, ""},     {402, "s"},    {404, ""},     {410, "s"},
    {412, "s"},    {416, "s"},    {417, "d"},    {419, "dd"},   {432, "s"},    {437, "ss"},
    {444, "s"},    {446, "s"},    {448, "s"},    {449, ""},     {450, ""},
};

TEST_F(MessagesFile, ArgumentKindsMatchTheCallers)
{
    const auto& texts = shipped().texts;
    for (const auto& [n, kinds] : expected_kinds) {
        ASSERT_LT(std::size_t(n), texts.size());
        EXPECT_EQ(scan_conversions(texts[n].text).kinds, kinds) << "message " << n << ": " << texts[n].text;
    }
}

// The yes/no answer accepts the letter after the first "(" of the frame as "yes".
TEST_F(MessagesFile, YesNoFrameShowsItsYesLetter)
{
    ASSERT_GT(shipped().texts.size(), std::size_t(155));
    const std::string& frame = shipped().texts[155].text;
    const std::size_t open = frame.find('(');
    ASSERT_NE(open, std::string::npos) << frame;
    ASSERT_LT(open + 1, frame.size());
    const char yes = frame[open + 1];
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(yes))) << frame;
    EXPECT_NE(yes, 'N') << "the yes letter would read as no";
    EXPECT_NE(frame.back(), '\n') << "the answer belongs on the question's line";
}

} // namespace
