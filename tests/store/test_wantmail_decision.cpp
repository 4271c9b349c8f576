// The acceptance decision, check by check: each case sets up one sender and
// one message and expects the result character and the reason that check
// gives (after the translation for the sender's kind), and where an accepted
// message goes.
#include "store/test_writetext_fixture.h"

#include "commands/cmdoptions.h"

namespace vm::test {
namespace {

// One sender, one message and the expected answer. The defaults stand for a plain user without
// password, no rule file and an accepted message, so a case names only what differs. A null board
// or to is not compared, and reason is compared only when want is not '+'.
struct decision_case {
    const char* name;
    int fwdmode = 0;                  // 0 user, 1 configured partner, 2 unconfigured partner
    bool sysop = false;
    bool pwok = false;
    char type = '?';                  // msgtype before the send line is parsed
    const char* line = "";
    const char* rules = "";           // "reject.vmr"
    void (*setup)() = nullptr;
    const char* features = "RF";      // SID features of a partner
    // '+' takes the message and '-' refuses it. For partners 'R' is a reject, 'L' and '=' mean
    // later. A partner without R gets '-' in place of 'R'; one without R but with F gets '=' in
    // place of 'L', and one with neither gets '-' for that too.
    char want = '+';
    const char* reason = "";
    const char* board = nullptr;      // full board of an accepted message
    const char* to = nullptr;         // addressee after the decision
    const char* from = nullptr;       // sender set after parsing (a user's line cannot give one)
};

// Shared by the holder task and decide_all(): the holder runs until this becomes true.
bool release_holder = false;

// Marks a BID as being received from within another task and then stays alive, so that the
// decision meets a transfer still under way.
void holder(char*)
{
    bid_rxset(0, "RXBID00001");
    while (!release_holder) wdelay(100);
}

// Enters the BID without storing a message, since the check needs only the entry.
void known_bid() { bidrein("KNOWN00001", "ALL/XXXXXXX"); }
// The flag must be cleared before the task starts: decide_all() sets it after each case, and the
// holder would end at once. The delay gives the new task time to claim its BID before the decision
// is made.
void receiving_bid()
{
    release_holder = false;
    newprocess(TF_SESSION, 0, holder, "holder");
    wdelay(300);
}
// Gives the user a home BBS at this box, so a message without @ has a destination and counts as
// local.
void known_home()
{
    user_t u{};
    loaduser("DL3KNO", &u, 1);
    std::strcpy(u.mybbs, "DB0BOX.#BAY.DEU.EU");
    saveuser(&u);
}
// Replaces the uplink and login call that decide_all() has just set. With them a message to an
// unknown call without @ is accepted, which a plain user is refused.
void import_task()
{
    session_t* s = cursession();
    std::strcpy(s->uplink, "Import");
    std::strcpy(s->usercall, "DB0BOX");
}
void userpw2() { par.userpw = 2; }
// The same hold rule is tried with and without holdtime: only with it may the message pass the
// check for local messages.
void userpw2_hold() { par.userpw = 2; par.holdtime = 1; }
// Sets the received bytes well above the quota. It works because decide_all() clears the counter
// before it calls the setup, not after.
void quota() { par.userquota = 1; cursession()->rxbytes = 5000; }
// Reports almost no free space whatever the real disk has. The hook is taken out again before the
// next case.
void nodisk() { accept_hooks.diskfree = [](const char*) { return 10L; }; }
void disabled() { par.disable = 1; }
void unknownroute() { par.nounknownroute = 1; }
void createboard0() { par.createboard = 0; }
void createboard1() { par.createboard = 1; }
void createboard2() { par.createboard = 2; }
// The login call becomes that of another station, so the sender named in the send line is not the
// login call.
void from_partner() { std::strcpy(cursession()->usercall, "DB0ABC"); }

// All cases run one after the other in the same session, and BIDs are remembered even after a
// refusal. Each partner case therefore has a BID of its own; a reused one would be answered with
// "BID already received" before the check that is meant. Only the two cases for a known BID share
// one on purpose.
const decision_case cases[] = {
    {.name = "a new bulletin is taken", .type = 'B', .line = "ALL @ WW Hello", .board = "ALL"},
    {.name = "a known BID", .line = "ALL @ WW $KNOWN00001 x", .setup = known_bid, .want = '-',
     .reason = "BID already received"},
    {.name = "a known BID from a partner", .fwdmode = 1, .line = "ALL @ WW < DL1ABC $KNOWN00001 x",
     .setup = known_bid, .want = '-', .reason = "BID already received"},
    {.name = "a BID another task receives", .fwdmode = 1, .line = "ALL @ WW < DL1ABC $RXBID00001 x",
     .setup = receiving_bid, .want = '=', .reason = "already receiving BID"},
    {.name = "a user sending as another call", .line = "ALL @ WW x", .want = '-',
     .reason = "only from login call", .from = "DL2XYZ"},
    {.name = "a sysop may send as another call", .sysop = true, .line = "ALL @ WW < DL2XYZ x", .board = "ALL"},
    {.name = "an unconfigured partner for another call", .fwdmode = 2, .line = "ALL @ WW < DL2XYZ $UCP0000001 x",
     .setup = from_partner, .want = 'R', .reason = "only from login call"},
    {.name = "no sender", .fwdmode = 1, .line = "ALL @ WW $NOSND00001 x", .want = 'R', .reason = "no sender"},
    {.name = "traffic", .type = 'T', .line = "ALL x", .want = '-', .reason = "NTS not supported"},
    {.name = "an acknowledgement from a user", .type = 'A', .line = "DL2XYZ @ DB0BOX x", .want = '-',
     .reason = "SA not allowed"},
    {.name = "no addressee", .line = "", .want = '-', .reason = "destination missing"},
    {.name = "a call without home BBS and without @", .line = "DL2XYZ Hello", .want = '-',
     .reason = "user unknown"},
    {.name = "a call with a known home BBS", .line = "DL3KNO Hello", .setup = known_home, .board = "DL3KNO"},
    {.name = "the import task to any call", .sysop = true, .line = "DL2XYZ Hello", .setup = import_task,
     .board = "DL2XYZ"},
    {.name = "userpw 2: a message that would leave the box", .line = "DL2XYZ @ DB0FAR Hello", .setup = userpw2,
     .want = '-', .reason = "only local messages"},
    {.name = "userpw 2: a hold rule with holdtime", .line = "DL2XYZ @ DB0FAR Hello", .rules = "H >DL2XYZ\n",
     .setup = userpw2_hold, .board = "DL2XYZ"},
    {.name = "userpw 2: a hold rule without holdtime", .line = "DL2XYZ @ DB0FAR Hello", .rules = "H >DL2XYZ\n",
     .setup = userpw2, .want = '-', .reason = "only local messages"},
    {.name = "userpw 2: a reject rule does not exempt", .line = "DL2XYZ @ DB0FAR Hello", .rules = "F >DL2XYZ\n",
     .setup = userpw2_hold, .want = '-', .reason = "only local messages"},
    {.name = "userpw 2: a local message", .line = "DL3KNO Hello", .setup = userpw2, .board = "DL3KNO"},
    {.name = "userpw 2: a user with password", .pwok = true, .line = "DL2XYZ @ DB0FAR Hello", .setup = userpw2,
     .board = "DL2XYZ"},
    {.name = "the user quota", .fwdmode = 2, .type = 'B', .line = "ALL @ WW < DL1ABC $QUOTA00001 x",
     .setup = quota, .want = 'L', .reason = "user quota exceeded"},
    {.name = "a full disk", .fwdmode = 1, .line = "ALL @ WW < DL1ABC $DISK000001 x", .setup = nodisk,
     .want = 'L', .reason = "disk is full"},
    {.name = "a disabled box and a bulletin", .fwdmode = 1, .line = "ALL @ WW < DL1ABC $DISAB00001 x",
     .setup = disabled, .want = 'L', .reason = "box is disabled"},
    {.name = "a disabled box and a personal message", .fwdmode = 1, .line = "DL2XYZ @ DB0BOX < DL1ABC $DISAB00002 x",
     .setup = disabled, .board = "DL2XYZ"},
    {.name = "rule G: a board", .line = "ALL @ WW x", .rules = "G <DL1ABC\n", .want = '-',
     .reason = "only message to SYSOP without AX25PW"},
    {.name = "rule G: the sysop", .line = "SYSOP x", .rules = "G <DL1ABC\n", .board = "DL9SYS", .to = "DL9SYS"},
    {.name = "rule G: a user with password", .pwok = true, .line = "ALL @ WW x", .rules = "G <DL1ABC\n",
     .board = "ALL"},
    {.name = "rule R", .line = "ALL @ WW x", .rules = "R <DL1ABC\n", .want = '-', .reason = "not wanted"},
    {.name = "rule R for a partner", .fwdmode = 1, .line = "ALL @ WW < DL1ABC $RULER00001 x",
     .rules = "R <DL1ABC\n", .want = 'R', .reason = "not wanted"},
    {.name = "a personal message to no box", .fwdmode = 1, .line = "DL2XYZ @ 12345 < DL1ABC $INVAD00001 x",
     .want = 'R', .reason = "invalid address"},
    {.name = "a bulletin to a call", .type = 'B', .line = "DL2XYZ @ WW x", .want = '-',
     .reason = "bulletin to user"},
    {.name = "a sender that is no call", .fwdmode = 1, .line = "ALL @ WW < 12345 $INVSR00001 x", .want = 'R',
     .reason = "invalid source call"},
    {.name = "SYSOP becomes the sysop's call", .line = "SYSOP Hello", .board = "DL9SYS", .to = "DL9SYS"},
    {.name = "SYSOP at another box stays", .line = "SYSOP @ DB0FAR Hello", .want = '+', .to = "SYSOP"},
    {.name = "a one-character board from a user", .type = 'B', .line = "X x", .want = '-', .reason = ""},
    {.name = "a one-character board from an unconfigured partner", .fwdmode = 2, .type = 'B',
     .line = "X < DL1ABC $ONECH00001 x", .want = 'R', .reason = "board not wanted"},
    {.name = "a one-character board from a configured partner", .fwdmode = 1, .type = 'B',
     .line = "T < DL1ABC $ONECH00002 x", .board = "TMP/T"},
    {.name = "no route with nounknownroute", .fwdmode = 1, .line = "DL2XYZ @ DB0FAR < DL1ABC $UNKRT00001 x",
     .setup = unknownroute, .want = 'R', .reason = "unknown @region"},
    {.name = "a board name with a dot", .line = "A.B x", .want = '-', .reason = "board not wanted"},
    {.name = "createboard 0", .line = "XYZ x", .setup = createboard0, .board = "TMP"},
    {.name = "createboard 1", .line = "XYZ x", .setup = createboard1, .board = "TMP/XYZ"},
    {.name = "createboard 2 for a partner", .fwdmode = 1, .line = "XYZ2 < DL1ABC $CBTWO00001 x",
     .setup = createboard2, .want = 'R', .reason = "board not wanted"},
    {.name = "createboard 2 for a user", .line = "XYZ3 x", .setup = createboard2, .board = "TMP"},
    {.name = "a partner without R but with F: later is not now", .fwdmode = 1,
     .line = "ALL @ WW < DL1ABC $TRANS00001 x", .setup = disabled, .features = "F", .want = '=',
     .reason = "box is disabled"},
    {.name = "a partner without R and F: later is no", .fwdmode = 1, .line = "ALL @ WW < DL1ABC $TRANS00002 x",
     .setup = disabled, .features = "", .want = '-', .reason = "box is disabled"},
    {.name = "a partner without R: reject is no", .fwdmode = 1, .line = "ALL @ WW < DL1ABC $TRANS00003 x",
     .rules = "R <DL1ABC\n", .features = "F", .want = '-', .reason = "not wanted"},
};

// Holds copies, because the session's fields are overwritten by the next case and gone when the
// task ends.
struct outcome {
    char result;
    std::string reason, board, to;
};

std::vector<outcome>& outcomes()
{
    static std::vector<outcome> o;
    return o;
}

// Each letter adds its option bit, so "RF" gives both bits and an empty string gives 0, a partner
// without features.
std::uint32_t features_of(const char* letters)
{
    std::uint32_t m = 0;
    for (const char* p = letters; *p; ++p) m |= optbit(*p);
    return m;
}

// Runs the table in a single session task and only collects the answers; they are compared after
// the task has ended. The order inside the loop matters: restore the defaults, set up the sender,
// let the case change them, parse the line, decide.
void decide_all()
{
    makeboard("/", "ALL", 30, 1);
    // The setups change the global parameters. This copy is put back before each case and once
    // more after the last, so that no setting leaks into another case.
    const params_t base = par;
    session_t* s = cursession();
    for (const decision_case& c : cases) {
        par = base;
        accept_hooks.diskfree = nullptr;
        // The rules of the case before must not apply to this one; a case without rules runs with
        // no file at all.
        std::filesystem::remove("reject.vmr");
        if (c.rules[0]) write_file("reject.vmr", c.rules);
        // Has to come before the setup, which may replace the login call made here.
        sender(c.fwdmode, "DL1ABC", c.sysop);
        // Also clears the "Import" that import_task() leaves behind.
        std::strcpy(s->uplink, "DB0XYZ");
        s->pwok = c.pwok ? 1 : 0;
        s->rxbytes = 0;
        // A user has no SID, so the features given by default count for partners only.
        s->options = c.fwdmode ? features_of(c.features) : 0;
        s->tilde[0] = 0;
        if (c.setup) c.setup();
        // With '?' the type is left open, and parsing the send line settles it from the addressee:
        // ALL becomes a bulletin. A fixed type in the table is there to force a mismatch or to
        // skip that choice.
        s->msgtype = c.type;
        // The parser takes a writable buffer, and the table is constant.
        char line[200];
        std::snprintf(line, sizeof line, "%s", c.line);
        mbsend_parse(line, 1);
        if (c.from) std::snprintf(s->from, sizeof s->from, "%s", c.from);
        // The mark shows whether a reason was written at all: the one-character board of a user
        // expects an empty reason, so a "?" left standing would fail.
        char reason[WANTREASON] = "?";
        const char result = wantmail(reason);
        outcomes().push_back({result, reason, s->fullboard, s->to});
        // Ends a holder task if the case started one. The holder looks at the flag every 100, so
        // after 200 it is gone and its BID is no longer in the way.
        release_holder = true;
        wdelay(200);
    }
    par = base;
}

class WantmailDecision : public AcceptTest {};

// Answers and cases are matched by position. The count is checked first, because a task that ended
// early would leave fewer answers than cases and the loop would read past them.
TEST_F(WantmailDecision, EachCheckGivesItsAnswer) {
    outcomes().clear();
    in_session(decide_all);
    ASSERT_EQ(outcomes().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const decision_case& c = cases[i];
        const outcome& o = outcomes()[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(o.result, c.want);
        // An accepted message needs no reason, so its text is left unchecked.
        if (c.want != '+') {
            EXPECT_EQ(o.reason, c.reason);
        }
        if (c.board) {
            EXPECT_EQ(o.board, c.board);
        }
        if (c.to) {
            EXPECT_EQ(o.to, c.to);
        }
    }
    // a one-character board is explained to the user
    EXPECT_NE(radio().find("Board X can not be used."), std::string::npos) << radio();
}

// The first refusal comes from the rule and is remembered by its BID. When the partner offers the
// message again, the BID check answers before the rule is reached: a plain no instead of a second
// reject, and no second line in the log.
TEST_F(WantmailDecision, ARefusedBidIsAnsweredNoTheSecondTime) {
    static char first, second;
    static std::string why;
    write_file("reject.vmr", "R <DL1ABC\n");
    in_session([] {
        makeboard("/", "ALL", 30, 1);
        sender(1);
        // With R among the features the reject reaches the partner as 'R' and is not turned into a
        // plain no.
        cursession()->options = optbit('R') | optbit('F');
        cursession()->msgtype = '?';
        char line[] = "ALL @ WW < DL1ABC $REFUSED001 Hello";
        mbsend_parse(line, 1);
        char reason[WANTREASON];
        first = wantmail(reason);
        // The same line again, so the second decision is about the same BID.
        mbsend_parse(line, 1);
        second = wantmail(reason);
        why = reason;
    });
    EXPECT_EQ(first, 'R');
    EXPECT_EQ(second, '-');
    EXPECT_EQ(why, "BID already received");
    const std::string log = file("trace/rejlog.vmr");
    EXPECT_NE(log.find("B DL1ABC>ALL     @WW~DL1ABC$REFUSED001   not wanted"), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "REFUSED001"), 1);
}

// Three things come out of one refusal: the answer to the partner, a line in the log of unknown
// routes that starts with the partner's call, and one mail to the sender. The mail goes to DL1ABC,
// who wrote the message, and not to DB0ABC, which only passed it on.
TEST_F(WantmailDecision, AnUnknownRouteIsLoggedAndTheSenderToldOnce) {
    static char result;
    in_session([] {
        par.nounknownroute = 1;
        sender(1, "DB0ABC");
        cursession()->options = optbit('R');
        cursession()->msgtype = '?';
        char line[] = "DL2XYZ @ DB0FAR < DL1ABC $UNKNOWN001 Where to";
        mbsend_parse(line, 1);
        char reason[WANTREASON];
        result = wantmail(reason);
    });
    EXPECT_EQ(result, 'R');
    const std::string log = file("trace/unknown.vmr");
    EXPECT_NE(log.find("DB0ABC: DL1ABC > DL2XYZ   @DB0FAR     Where to"), std::string::npos) << log;
    // The check for exactly one mail also guards the access to the first entry below.
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails()[0].first, "SP DL1ABC < DB0BOX UNKNOWN:Where to");
    EXPECT_EQ(mails()[0].second, "Your msg for DL2XYZ @ DB0FAR $UNKNOWN001\ncould not be forwarded at DB0BOX.\n");
}

} // namespace
} // namespace vm::test
