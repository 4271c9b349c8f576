// test_listing_fixture.h — a console session of DL1ABC on a box with boards
// and mailboxes whose mail files are written byte for byte as the store
// writes them; the marker texts ("[53]") show which message was printed.
#pragma once

#include "test_dispatch_fixture.h"

#include "store/test_index_fixture.h"

#include "commands/listing.h"
#include "store/board.h"
#include "store/checklist.h"

#include <functional>
#include <string>

namespace vm::test {

// 2025-12-31 12:00:00 UTC, half a day before the virtual clock starts.
constexpr std::int32_t T0 = 1767182400;

// Writes a mail file stored at time t into dir; returns its name.
inline std::string put_mail(const std::string& dir, std::int32_t t, const mail& m)
{
    const std::string name = name_at(t);
    write_boxfile(dir + "/" + name, mailtext(m));
    return name;
}

inline mail bulletin(const std::string& from, const std::string& subject,
                     const std::string& to = "ALL")
{
    mail m;
    m.to = to;
    m.from = from;
    m.boardlife = 999;
    m.subject = subject;
    return m;
}

inline std::function<void()>& listing_body()
{
    static std::function<void()> body;
    return body;
}

class ListingTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        install_listing();
    }
    void TearDown() override
    {
        cleartree();
        DispatchTest::TearDown();
    }
    // The session of DL1ABC after the board tree has been read from "info";
    // times are shown as UTC.
    static void listing(std::function<void()> fn)
    {
        listing_body() = std::move(fn);
        session([] {
            par.pcisutc = 1;
            par.tracelevel = 0;
            alloctree();
            cleartree();
            readtree(par.infopath);
            listing_body()();
        });
    }
    // Runs a command line as typed at the prompt and returns what it printed.
    static std::string command(const char* line)
    {
        clear();
        char buf[200];
        std::snprintf(buf, sizeof buf, "%s", line);
        mbcommand(buf, 1);
        return out();
    }
};

} // namespace vm::test
