// AX.25 frames <-> bytes: golden frames, the address field's bits, the control
// field of every frame type in both modulos, round trips and rejections.
#include "link/ax25_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vm::ax25 {
namespace {

using bytes = std::vector<std::uint8_t>;

// Parses a call such as "DL1XYZ-3" for use in a frame. The bit is set after parsing because a
// successful parse_call clears it. It is the C bit on a destination or source and the H bit on a
// digipeater. A text that does not parse is reported with its content, but the test goes on with
// whatever c holds.
callsign call(const char* text, bool bit = false)
{
    callsign c;
    EXPECT_EQ(parse_call(text, c), 0) << text;
    c.bit = bit;
    return c;
}

// Ten bytes hold the longest form: six characters, the hyphen, two SSID digits and the terminating
// zero, as in "OE3XYZ-15". An SSID of 0 gives no suffix, so "DB0BOX-0" compares as "DB0BOX".
std::string text(const callsign& c)
{
    char out[10];
    call_text(c, out);
    return out;
}

// A frame as the link machine builds one.
frame make(const char* dest, const char* source, ftype type, bool command = true)
{
    // Fields not set below keep the defaults of frame, so callers add N(S), N(R), P/F, the modulo,
    // digipeaters and information themselves.
    frame f;
    f.dest = call(dest);
    f.source = call(source);
    f.type = type;
    f.command = command;
    f.has_pid = type == ftype::I || type == ftype::UI;
    return f;
}

// Equal in every field the frame's type uses (the C bits in the 2.x form).
void expect_same(const frame& a, const frame& b)
{
    // Text comparison covers call and SSID together. The C bits of both addresses are left out on
    // purpose: encode derives them from command, so a frame built by make() need not hold the bits
    // that decode finds.
    EXPECT_EQ(text(a.dest), text(b.dest));
    EXPECT_EQ(text(a.source), text(b.source));
    // A fatal failure leaves only this helper, not the calling test; it keeps the loop from
    // comparing digipeaters that one of the frames does not have.
    ASSERT_EQ(a.ndigi, b.ndigi);
    for (int i = 0; i < a.ndigi; i++) {
        EXPECT_EQ(text(a.digi[i]), text(b.digi[i]));
        EXPECT_EQ(a.digi[i].bit, b.digi[i].bit) << "H bit of digipeater " << i;
    }
    EXPECT_EQ(a.command, b.command);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.pf, b.pf);
    // Depends on the supervisory types lying side by side in ftype, from RR to SREJ. U frames are
    // skipped because they have no N(R), and decode reports mod128 as false for them even on a
    // modulo 128 link.
    if (a.type == ftype::I || (a.type >= ftype::RR && a.type <= ftype::SREJ)) {
        EXPECT_EQ(a.mod128, b.mod128);
        EXPECT_EQ(a.nr, b.nr);
    }
    if (a.type == ftype::I) {
        EXPECT_EQ(a.ns, b.ns);
    }
    EXPECT_EQ(a.has_pid, b.has_pid);
    if (a.has_pid) {
        EXPECT_EQ(a.pid, b.pid);
    }
    EXPECT_EQ(a.info, b.info);
}

// Encodes into a buffer of the largest frame size and cuts it to the length returned. A refused
// frame gives -1; it is recorded as a failure and yields an empty vector, since -1 cast to size_t
// would ask resize for an enormous size.
bytes encoded(const frame& f)
{
    bytes out(MAXFRAME);
    int n = encode(f, out);
    EXPECT_GT(n, 0);
    out.resize(std::size_t(n < 0 ? 0 : n));
    return out;
}

// --- golden frames -------------------------------------------------------

const bytes sabm_via_two = {
    /* dest   */ 0x88, 0x84, 0x60, 0x82, 0x84, 0x86,  // "DB0ABC" shifted
    /* SSID   */ 0xE0,                                // C=1, reserved 11, SSID 0, more follow
    /* source */ 0x88, 0x98, 0x62, 0xB0, 0xB2, 0xB4,  // "DL1XYZ"
    /* SSID   */ 0x66,                                // C=0, SSID 3
    /* digi 1 */ 0x88, 0x96, 0x60, 0x82, 0x82, 0x40,  // "DK0AA" and a blank
    /* SSID   */ 0xE4,                                // H=1 (has repeated), SSID 2
    /* digi 2 */ 0x9E, 0x8A, 0x66, 0xB0, 0xB2, 0xB4,  // "OE3XYZ"
    /* SSID   */ 0x7F,                                // H=0, SSID 15, last address
    /* ctl    */ 0x3F,                                // SABM, P=1
};

const bytes i_mod128 = {
    /* dest   */ 0x88, 0x84, 0x60, 0x84, 0x9E, 0xB0,  // "DB0BOX"
    /* SSID   */ 0xE0,                                // C=1: command
    /* source */ 0x88, 0x98, 0x62, 0xB0, 0xB2, 0xB4,  // "DL1XYZ"
    /* SSID   */ 0x67,                                // C=0, SSID 3, last address
    /* ctl    */ 0xC8,                                // I, N(S)=100
    /* ctl    */ 0xFF,                                // N(R)=127, P=1
    /* PID    */ 0xF0,                                // no layer 3
    /* info   */ 'H', 'i', '\r',
};

// The source SSID byte is built from the reserved bits 0x60, the SSID 8 shifted left by one (0x10)
// and the extension bit 0x01, together 0x71.
const bytes ui_beacon = {
    /* dest   */ 0x84, 0x8A, 0x82, 0x86, 0x9E, 0x9C,  // "BEACON"
    /* SSID   */ 0xE0,                                // C=1
    /* source */ 0x88, 0x84, 0x60, 0x84, 0x9E, 0xB0,  // "DB0BOX"
    /* SSID   */ 0x71,                                // C=0, SSID 8, last address
    /* ctl    */ 0x03,                                // UI, P=0
    /* PID    */ 0xF0,                                // no layer 3
    /* info   */ 'M', 'a', 'i', 'l', '\r',
};

// The reverse C bits of a command: clear on the destination, set on the source. The control byte
// is UA, 0x63, with the P/F bit 0x10 added.
const bytes ua_response = {
    /* dest   */ 0x88, 0x98, 0x62, 0xB0, 0xB2, 0xB4,  // "DL1XYZ"
    /* SSID   */ 0x66,                                // C=0, SSID 3
    /* source */ 0x88, 0x84, 0x60, 0x84, 0x9E, 0xB0,  // "DB0BOX"
    /* SSID   */ 0xE1,                                // C=1: response, last address
    /* ctl    */ 0x73,                                // UA, F=1
};

TEST(Ax25Golden, SabmViaTwoDigipeaters)
{
    frame f;
    // The modulo is an argument because the frame does not carry it; for a U frame such as SABM
    // either value gives the same result.
    ASSERT_EQ(decode(sabm_via_two, false, f), 0);
    EXPECT_EQ(text(f.dest), "DB0ABC");
    EXPECT_EQ(text(f.source), "DL1XYZ-3");
    ASSERT_EQ(f.ndigi, 2);
    EXPECT_EQ(text(f.digi[0]), "DK0AA-2");
    EXPECT_TRUE(f.digi[0].bit);
    EXPECT_EQ(text(f.digi[1]), "OE3XYZ-15");
    EXPECT_FALSE(f.digi[1].bit);
    EXPECT_TRUE(f.command);
    EXPECT_EQ(f.type, ftype::SABM);
    EXPECT_TRUE(f.pf);
    EXPECT_FALSE(f.has_pid);
    EXPECT_TRUE(f.info.empty());
    // Encoding the decoded frame must give the same bytes again, which also covers what the checks
    // above do not look at: reserved bits, blank padding, and the extension bit on the last
    // address only.
    EXPECT_EQ(encoded(f), sabm_via_two);
}

TEST(Ax25Golden, IFrameModulo128)
{
    frame f;
    // Must be told modulo 128. Read as modulo 8, the second control byte 0xFF would be taken for
    // the PID and the real PID for information.
    ASSERT_EQ(decode(i_mod128, true, f), 0);
    EXPECT_EQ(text(f.dest), "DB0BOX");
    EXPECT_EQ(text(f.source), "DL1XYZ-3");
    EXPECT_EQ(f.ndigi, 0);
    EXPECT_TRUE(f.command);
    EXPECT_EQ(f.type, ftype::I);
    EXPECT_TRUE(f.mod128);
    EXPECT_EQ(f.ns, 100);
    EXPECT_EQ(f.nr, 127);
    EXPECT_TRUE(f.pf);
    EXPECT_TRUE(f.has_pid);
    EXPECT_EQ(f.pid, 0xF0);
    EXPECT_EQ(f.info, (bytes{'H', 'i', '\r'}));
    EXPECT_EQ(encoded(f), i_mod128);
}

TEST(Ax25Golden, UiBeaconAndUaResponse)
{
    frame f;
    ASSERT_EQ(decode(ui_beacon, false, f), 0);
    EXPECT_EQ(text(f.dest), "BEACON");
    EXPECT_EQ(text(f.source), "DB0BOX-8");
    EXPECT_EQ(f.type, ftype::UI);
    EXPECT_TRUE(f.command);
    EXPECT_FALSE(f.pf);
    EXPECT_EQ(f.pid, 0xF0);
    EXPECT_EQ(std::string(f.info.begin(), f.info.end()), "Mail\r");
    EXPECT_EQ(encoded(f), ui_beacon);

    ASSERT_EQ(decode(ua_response, true, f), 0);   // U frames: one byte in modulo 128 too
    EXPECT_EQ(f.type, ftype::UA);
    EXPECT_FALSE(f.command);
    EXPECT_TRUE(f.pf);
    // The same frame object held the beacon before, with a PID and five bytes of information. Both
    // checks fail if decode leaves fields of an earlier frame in place.
    EXPECT_FALSE(f.has_pid);
    EXPECT_TRUE(f.info.empty());
    EXPECT_EQ(encoded(f), ua_response);
}

// --- address field -------------------------------------------------------

// 7 bytes of an address with the given SSID byte.
bytes address(const char* six, std::uint8_t ssid_byte)
{
    // Shifts the characters as they are, without checking them, so that the rejection cases can
    // build invalid calls. The text must have at least six characters; short calls are padded with
    // blanks by the caller.
    bytes a;
    for (int i = 0; i < 6; i++)
        a.push_back(std::uint8_t(six[i] << 1));
    a.push_back(ssid_byte);
    return a;
}

// Joins the parts in order, so a frame can be written as addresses, control bytes and information.
// An empty part adds nothing.
bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// SABM without P, the shortest control field; it completes a frame where only the addresses
// matter.
const bytes sabm = {0x2F};

// Runs all 16 SSIDs through destination, source and digipeater, looking at the raw bytes first and
// then at the decoded frame. An error made the same way in encode and decode would pass a round
// trip alone.
TEST(Ax25Address, EverySsidInEveryPosition)
{
    for (int ssid = 0; ssid <= 15; ssid++) {
        SCOPED_TRACE(ssid);
        frame f = make("DB0BOX", "DL1XYZ", ftype::SABM);
        f.dest.ssid = f.source.ssid = std::uint8_t(ssid);
        f.ndigi = 1;
        f.digi[0] = call("DB0RPT");
        // The digipeater gets the complement, never equal to the other two, so a mixed-up position
        // shows. For SSID 3 it is 12, and its byte carries 12 shifted left by one.
        f.digi[0].ssid = std::uint8_t(15 - ssid);
        bytes b = encoded(f);
        // Three addresses of 7 bytes and one control byte. The SSID bytes are therefore at offsets
        // 6, 13 and 20, with the SSID in bits 4..1.
        ASSERT_EQ(b.size(), 22u);
        EXPECT_EQ((b[6] >> 1) & 0x0F, ssid);
        EXPECT_EQ((b[13] >> 1) & 0x0F, ssid);
        EXPECT_EQ((b[20] >> 1) & 0x0F, 15 - ssid);
        EXPECT_EQ(b[20] & 0x60, 0x60) << "reserved bits sent as 1";
        frame back;
        ASSERT_EQ(decode(b, false, back), 0);
        expect_same(f, back);
    }
}

// One pair of received SSID bytes, the meaning decode gives it, and the bytes encode sends
// afterwards. The two pairs differ where the input is not in the 2.x form.
struct cbit_case {
    const char* what;
    std::uint8_t dest_ssid, source_ssid;   // SSID bytes as received
    bool command;
    std::uint8_t dest_sent, source_sent;   // what encode writes for the decoded frame
};

// Different C bits tell command from response; equal ones come from stations that do not use them
// and count as a command. Encode then writes the 2.x form: 0x60 and 0x61 go out as 0xE0 and 0x61.
// In the last row 0x82 is C=1 with SSID 1 and clear reserved bits, and returns as 0xE2.
const cbit_case cbit_cases[] = {
    {"2.x command: dest C=1, source C=0", 0xE0, 0x61, true, 0xE0, 0x61},
    {"2.x response: dest C=0, source C=1", 0x60, 0xE1, false, 0x60, 0xE1},
    {"older station, both 0: a command", 0x60, 0x61, true, 0xE0, 0x61},
    {"older station, both 1: a command", 0xE0, 0xE1, true, 0xE0, 0x61},
    {"reserved bits clear: ignored", 0x82, 0x03, true, 0xE2, 0x63},
};

TEST(Ax25Address, CommandAndResponseFromTheCBits)
{
    for (const auto& c : cbit_cases) {
        SCOPED_TRACE(c.what);
        bytes b = cat({address("DB0BOX", c.dest_ssid), address("DL1XYZ", c.source_ssid), sabm});
        frame f;
        ASSERT_EQ(decode(b, false, f), 0);
        EXPECT_EQ(f.command, c.command);
        // Decode keeps the bits as received next to the command flag it works out, so a frame with
        // both bits equal can still be told from a 2.x one.
        EXPECT_EQ(f.dest.bit, (c.dest_ssid & 0x80) != 0) << "raw C bit kept";
        EXPECT_EQ(f.source.bit, (c.source_ssid & 0x80) != 0);
        bytes out = encoded(f);
        ASSERT_EQ(out.size(), b.size());
        EXPECT_EQ(out[6], c.dest_sent);
        EXPECT_EQ(out[13], c.source_sent);
    }
}

// The stale bits describe a command while the frame is a response. If encode used them, a reply
// built from a received frame would go out with the wrong direction.
TEST(Ax25Address, EncodeTakesTheCBitsFromCommandOnly)
{
    frame f = make("DB0BOX", "DL1XYZ", ftype::RR, false);
    f.dest.bit = true;        // stale bits of a received frame
    f.source.bit = false;
    bytes b = encoded(f);
    // A response has C=0 on the destination and C=1 on the source, the opposite of the two bits
    // set above.
    EXPECT_EQ(b[6] & 0x80, 0x00);
    EXPECT_EQ(b[13] & 0x80, 0x80);
}

TEST(Ax25Address, EightDigipeatersWithTheirHBits)
{
    frame f = make("DB0BOX", "DL1XYZ-1", ftype::UI);
    f.ndigi = MAXDIGI;
    const char* digis[] = {"D1", "D2-1", "D3-2", "D4", "D5-5", "D6", "D7-7", "OE3XYZ-15"};
    // Sets the H bit on digipeaters 0 to 2 and leaves it clear on the rest, so the round trip
    // checks both values. The calls have different lengths and SSIDs to show any swap of
    // positions.
    for (int i = 0; i < MAXDIGI; i++)
        f.digi[i] = call(digis[i], i < 3);           // the first three have repeated
    f.info = {'x'};
    bytes b = encoded(f);
    // Ten addresses of 7 bytes, then control, PID and one byte of information: 73 bytes.
    ASSERT_EQ(b.size(), 70u + 1 + 1 + 1);
    // The low bit of an SSID byte marks the end of the address field. Set on an earlier address,
    // it would make the receiver read the next address as control field.
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(b[std::size_t(7 * k + 6)] & 0x01, k == 9 ? 1 : 0) << "extension bit on address " << k;
    frame back;
    ASSERT_EQ(decode(b, false, back), 0);
    expect_same(f, back);
    EXPECT_EQ(text(back.digi[7]), "OE3XYZ-15");
}

// Calls of every valid form survive the address field.
TEST(Ax25Address, CallFormsRoundTrip)
{
    // Covers one to six characters, digits only, and a full call with the highest SSID. Short
    // calls are filled with blanks on the air, and decode has to strip them for the texts to
    // compare equal.
    for (const char* c : {"A", "AB", "Q1", "DB0BOX", "123456", "BEACON-15"}) {
        SCOPED_TRACE(c);
        frame f = make(c, c, ftype::DISC);
        frame back;
        ASSERT_EQ(decode(encoded(f), false, back), 0);
        EXPECT_EQ(text(back.dest), c);
        EXPECT_EQ(text(back.source), c);
    }
}

// --- control field -------------------------------------------------------

struct ctl_case {
    // One control field and what decode must make of it. For types without sequence numbers nr and
    // ns are 0, so the table also fixes that decode leaves no stray values there.
    bool mod128;
    bytes ctl;              // control bytes, then a PID for I and UI
    ftype type;
    bool pf;
    int nr, ns;
    const char* what;
};

// In modulo 8 one byte holds N(R) in bits 7..5, P/F in bit 4 and N(S) in bits 3..1: 0xB6 is 101 1
// 011 0, giving N(R)=5, P and N(S)=3. In modulo 128 the second byte holds N(R) and P/F: 0x81 is 64
// shifted left by one plus P/F. U frames keep one byte in both.
const ctl_case ctl_cases[] = {
    {false, {0xB6, 0xF0}, ftype::I, true, 5, 3, "I N(R)=5 P N(S)=3"},
    {false, {0x00, 0xF0}, ftype::I, false, 0, 0, "I all zero"},
    {false, {0xEE, 0xCF}, ftype::I, false, 7, 7, "I N(R)=7 N(S)=7, PID 0xCF"},
    {false, {0x41}, ftype::RR, false, 2, 0, "RR N(R)=2"},
    {false, {0xF1}, ftype::RR, true, 7, 0, "RR N(R)=7 P/F"},
    {false, {0x85}, ftype::RNR, false, 4, 0, "RNR N(R)=4"},
    {false, {0x39}, ftype::REJ, true, 1, 0, "REJ N(R)=1 P/F"},
    {false, {0xCD}, ftype::SREJ, false, 6, 0, "SREJ N(R)=6"},
    {false, {0x2F}, ftype::SABM, false, 0, 0, "SABM"},
    {false, {0x3F}, ftype::SABM, true, 0, 0, "SABM P"},
    {false, {0x6F}, ftype::SABME, false, 0, 0, "SABME"},
    {false, {0x7F}, ftype::SABME, true, 0, 0, "SABME P"},
    {false, {0x43}, ftype::DISC, false, 0, 0, "DISC"},
    {false, {0x53}, ftype::DISC, true, 0, 0, "DISC P"},
    {false, {0x0F}, ftype::DM, false, 0, 0, "DM"},
    {false, {0x1F}, ftype::DM, true, 0, 0, "DM F"},
    {false, {0x63}, ftype::UA, false, 0, 0, "UA"},
    {false, {0x73}, ftype::UA, true, 0, 0, "UA F"},
    {false, {0x87}, ftype::FRMR, false, 0, 0, "FRMR"},
    {false, {0x97}, ftype::FRMR, true, 0, 0, "FRMR F"},
    {false, {0x03, 0xF0}, ftype::UI, false, 0, 0, "UI"},
    {false, {0x13, 0xF0}, ftype::UI, true, 0, 0, "UI P"},
    {false, {0xAF}, ftype::XID, false, 0, 0, "XID"},
    {false, {0xBF}, ftype::XID, true, 0, 0, "XID P"},
    {false, {0xE3}, ftype::TEST, false, 0, 0, "TEST"},
    {false, {0xF3}, ftype::TEST, true, 0, 0, "TEST P"},
    {true, {0xC8, 0xFF, 0xF0}, ftype::I, true, 127, 100, "I128 N(S)=100 N(R)=127 P"},
    {true, {0x00, 0x00, 0xF0}, ftype::I, false, 0, 0, "I128 all zero"},
    {true, {0xFE, 0x02, 0xF0}, ftype::I, false, 1, 127, "I128 N(S)=127 N(R)=1"},
    {true, {0x01, 0x81}, ftype::RR, true, 64, 0, "RR128 N(R)=64 P/F"},
    {true, {0x05, 0x00}, ftype::RNR, false, 0, 0, "RNR128 N(R)=0"},
    {true, {0x09, 0xFE}, ftype::REJ, false, 127, 0, "REJ128 N(R)=127"},
    {true, {0x0D, 0x0B}, ftype::SREJ, true, 5, 0, "SREJ128 N(R)=5 P/F"},
    {true, {0x6F}, ftype::SABME, false, 0, 0, "SABME: one byte in modulo 128"},
    {true, {0x73}, ftype::UA, true, 0, 0, "UA F: one byte in modulo 128"},
    {true, {0x13, 0xF0}, ftype::UI, true, 0, 0, "UI P in modulo 128"},
};

TEST(Ax25Control, EveryFrameTypeInBothModulos)
{
    // A plain 2.x command, used for every row, also for responses such as UA and DM. The codec
    // does not tie a type to a direction, so all rows decode.
    const bytes addrs = cat({address("DB0BOX", 0xE0), address("DL1XYZ", 0x61)});
    for (const auto& c : ctl_cases) {
        SCOPED_TRACE(c.what);
        bytes b = cat({addrs, c.ctl});
        frame f;
        ASSERT_EQ(decode(b, c.mod128, f), 0);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.pf, c.pf);
        EXPECT_EQ(f.nr, c.nr);
        EXPECT_EQ(f.ns, c.ns);
        bool sequenced = c.type == ftype::I || (c.type >= ftype::RR && c.type <= ftype::SREJ);
        // Decode sets mod128 only where the wider numbering changes the frame. For UA, UI or SABME
        // it stays false although decode was called with true.
        EXPECT_EQ(f.mod128, c.mod128 && sequenced);
        bool pid = c.type == ftype::I || c.type == ftype::UI;
        EXPECT_EQ(f.has_pid, pid);
        if (pid) {
            // No row has information, so the PID is the last byte of the control bytes given.
            EXPECT_EQ(f.pid, c.ctl.back());
        }
        // Byte equality is possible because the addresses are already in the form encode writes,
        // with 2.x C bits and reserved bits set.
        EXPECT_EQ(encoded(f), b);
    }
}

TEST(Ax25Control, ReservedBitsOfAnSFrameIgnored)
{
    // modulo 128: bits 7..4 of the first byte are reserved; sent as 0
    bytes b = cat({address("DB0BOX", 0xE0), address("DL1XYZ", 0x61), {0xF1, 0x04}});
    frame f;
    ASSERT_EQ(decode(b, true, f), 0);
    EXPECT_EQ(f.type, ftype::RR);
    EXPECT_EQ(f.nr, 2);
    // Offset 14 is the first byte after two addresses. 0xF1 was read as RR and is sent as 0x01,
    // with the reserved bits cleared, so this frame does not come back byte for byte.
    EXPECT_EQ(encoded(f)[14], 0x01);
}

// --- round trips ---------------------------------------------------------

TEST(Ax25RoundTrip, FramesSurviveEncodeAndDecode)
{
    std::vector<frame> frames;
    // Each make() below replaces the whole frame, so nothing set for one entry, such as mod128 or
    // the digipeaters, leaks into the next.
    frame f = make("DB0BOX", "DL1XYZ-3", ftype::I);
    f.mod128 = true;
    f.ns = 127;
    f.nr = 64;
    f.info.assign(MAXINFO, 0xC0);           // longest information field
    frames.push_back(f);
    f = make("DB0BOX", "DL1XYZ-3", ftype::I);
    f.ns = 7;
    f.nr = 7;
    f.pid = 0xCF;
    frames.push_back(f);                    // I frame without information
    f = make("DL1XYZ", "DB0BOX-1", ftype::FRMR, false);
    f.info = {0x8F, 0x61, 0x01};            // rejected control, V(R)/V(S), reason
    f.pf = true;
    frames.push_back(f);
    f = make("DL1XYZ", "DB0BOX", ftype::XID, true);
    f.info = {0x82, 0x80, 0x00, 0x03, 0x02, 0x01, 0x21};
    f.ndigi = 3;
    // Only the first digipeater has repeated the frame, the state of one still on its way; the H
    // bits must come back position by position.
    f.digi[0] = call("DB0RPT-1", true);
    f.digi[1] = call("DB0RPT-2", false);
    f.digi[2] = call("DB0RPT-3", false);
    frames.push_back(f);
    f = make("DL1XYZ", "DB0BOX", ftype::TEST, false);
    frames.push_back(f);                    // TEST without information
    f = make("ID", "DB0BOX", ftype::UI);
    f.pid = 0xCC;
    f.info = {0x00, 0xFF};
    frames.push_back(f);
    f = make("DL1XYZ", "DB0BOX", ftype::SREJ, false);
    f.mod128 = true;
    f.nr = 127;
    f.pf = true;
    frames.push_back(f);
    for (std::size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE(i);
        bytes b = encoded(frames[i]);
        frame back;
        // The modulo must be the one the frame was encoded with. For U frames it is false here and
        // has no influence on the length of the control field.
        ASSERT_EQ(decode(b, frames[i].mod128, back), 0);
        expect_same(frames[i], back);
    }
}

// --- rejections ----------------------------------------------------------

struct bad_case {
    // One input that decode must refuse, with the modulo it is read in; some inputs are valid in
    // one modulo and too short or too long in the other.
    const char* what;
    bytes in;
    bool mod128;
};

// S has the extension bit set and ends the address field; Sx has it clear and needs digipeaters
// after it. These constants and sabm are initialized at run time in the order of definition, so
// they must stay above bad_cases, which is built from them.
const bytes D = address("DB0BOX", 0xE0), S = address("DL1XYZ", 0x61), Sx = address("DL1XYZ", 0x60);

// Builds n equal digipeater addresses with the H bit clear. With last_ext the final SSID byte is
// 0x61 and ends the address field; without it all are 0x60 and the field has no end.
bytes digis(int n, bool last_ext)
{
    bytes out;
    for (int i = 0; i < n; i++)
        out = cat({out, address("DB0RPT", std::uint8_t(0x60 | (i == n - 1 && last_ext ? 1 : 0)))});
    return out;
}

const bad_case bad_cases[] = {
    {"empty", {}, false},
    {"addresses only, 14 bytes", cat({D, S}), false},
    {"no extension bit within 10 addresses", cat({D, Sx, digis(8, false), sabm}), false},
    {"nine digipeaters", cat({D, Sx, digis(9, true), sabm}), false},
    {"extension bit on the destination", cat({address("DB0BOX", 0xE1), S, sabm}), false},
    {"frame ends inside a digipeater address", [] { bytes b = cat({D, Sx, digis(1, true)}); b.pop_back(); return b; }(),
     false},
    {"lower-case call character", cat({address("DB0box", 0xE0), S, sabm}), false},
    {"punctuation in a call", cat({address("DB0/BX", 0xE0), S, sabm}), false},
    {"blank inside a call", cat({address("DB 0BX", 0xE0), S, sabm}), false},
    {"leading blank", cat({address(" DB0BX", 0xE0), S, sabm}), false},
    {"empty call", cat({D, address("      ", 0x61), sabm}), false},
    {"character byte with its low bit set", [] { bytes b = cat({D, S, sabm}); b[2] |= 1; return b; }(), false},
    {"digipeater call invalid", cat({D, Sx, address("DB0RP*", 0x61), sabm}), false},
    {"I frame without PID", cat({D, S, {0x00}}), false},
    {"UI frame without PID", cat({D, S, {0x03}}), false},
    {"I frame modulo 128 with one control byte", cat({D, S, {0x00}}), true},
    {"S frame modulo 128 with one control byte", cat({D, S, {0x01}}), true},
    {"I frame modulo 128 without PID", cat({D, S, {0x00, 0x00}}), true},
    {"unknown U frame 0x8F", cat({D, S, {0x8F}}), false},
    {"unknown U frame 0x27 with P", cat({D, S, {0x37}}), false},
    {"SABM with information", cat({D, S, {0x2F, 'x'}}), false},
    {"DISC with information", cat({D, S, {0x43, 0xF0}}), false},
    {"RR with a trailing byte", cat({D, S, {0x01, 0x00}}), false},
    {"RR modulo 128 with a trailing byte", cat({D, S, {0x01, 0x00, 0x00}}), true},
    {"UI information above MAXINFO", cat({D, S, {0x03, 0xF0}, bytes(MAXINFO + 1, 'x')}), false},
    {"I information above MAXINFO", cat({D, S, {0x00, 0x00, 0xF0}, bytes(MAXINFO + 1, 'x')}), true},
};

// Decode must check the whole input before it writes to the frame. Some inputs fail only at the
// last step, after valid addresses and control field, and a partial result would show in the
// fields preset here.
TEST(Ax25Reject, BadFramesLeaveTheOutputUnchanged)
{
    for (const auto& c : bad_cases) {
        SCOPED_TRACE(c.what);
        // The preset values occur in none of the inputs. XID is not a type any bad case carries
        // either, so a type written too early is noticed.
        frame f = make("SENTIN", "EL-9", ftype::XID);
        f.info = {1, 2, 3};
        ASSERT_EQ(decode(c.in, c.mod128, f), -1);
        EXPECT_EQ(text(f.dest), "SENTIN");
        EXPECT_EQ(text(f.source), "EL-9");
        EXPECT_EQ(f.type, ftype::XID);
        EXPECT_EQ(f.ndigi, 0);
        EXPECT_EQ(f.info, (bytes{1, 2, 3}));
    }
}

// The counterparts of the cases above: the same frames exactly at the limit. Together they pin
// each limit from both sides.
TEST(Ax25Reject, LimitsThemselvesAreAccepted)
{
    frame f;
    EXPECT_EQ(decode(cat({D, S, sabm}), false, f), 0) << "15 bytes";
    EXPECT_EQ(decode(cat({D, S, {0x01, 0x00}}), true, f), 0) << "S frame modulo 128";
    EXPECT_EQ(decode(cat({D, S, {0x03, 0xF0}, bytes(MAXINFO, 'x')}), false, f), 0) << "MAXINFO";
    EXPECT_EQ(decode(cat({D, Sx, digis(8, true), sabm}), false, f), 0) << "eight digipeaters";
    EXPECT_EQ(f.ndigi, 8);
}

// Starts from a frame encode would accept and breaks it. The lambdas in the table capture nothing,
// which is what lets them convert to this plain function pointer.
struct bad_encode {
    const char* what;
    void (*spoil)(frame&);
};

const bad_encode bad_encodes[] = {
    {"empty destination", [](frame& f) { f.dest.call[0] = 0; }},
    {"lower-case source", [](frame& f) { std::strcpy(f.source.call, "dl1xyz"); }},
    {"seven-character call", [](frame& f) { std::memcpy(f.dest.call, "DB0BOXA", 7); }},
    {"SSID 16", [](frame& f) { f.source.ssid = 16; }},
    {"nine digipeaters", [](frame& f) { f.ndigi = 9; }},
    {"negative digipeater count", [](frame& f) { f.ndigi = -1; }},
    {"invalid digipeater call", [](frame& f) { f.ndigi = 1; std::strcpy(f.digi[0].call, "A-B"); }},
    {"N(R) 8 in modulo 8", [](frame& f) { f.nr = 8; }},
    {"N(S) 8 in modulo 8", [](frame& f) { f.ns = 8; }},
    {"N(R) 128 in modulo 128", [](frame& f) { f.mod128 = true; f.nr = 128; }},
    {"type invalid", [](frame& f) { f.type = ftype::invalid; }},
    {"information above MAXINFO", [](frame& f) { f.info.assign(MAXINFO + 1, 0); }},
    {"RR with information", [](frame& f) { f.type = ftype::RR; }},
    {"SABM with information", [](frame& f) { f.type = ftype::SABM; }},
    {"UA with information", [](frame& f) { f.type = ftype::UA; }},
};

TEST(Ax25Reject, EncodeRefusesInvalidFramesAndWritesNothing)
{
    for (const auto& c : bad_encodes) {
        SCOPED_TRACE(c.what);
        frame f = make("DB0BOX", "DL1XYZ", ftype::I);
        f.info = {'a'};
        c.spoil(f);
        // The buffer is large enough for any frame, so the refusal comes from the frame itself,
        // and the fill pattern shows a single byte written before the refusal.
        bytes out(MAXFRAME, 0x5A);
        ASSERT_EQ(encode(f, out), -1);
        EXPECT_EQ(out, bytes(MAXFRAME, 0x5A));
    }
}

TEST(Ax25Reject, EncodeNeedsRoomForEveryByte)
{
    frame f;
    ASSERT_EQ(decode(sabm_via_two, false, f), 0);
    // The frame has 29 bytes, four addresses and one control byte, so sizes 0 to 28 must all fail
    // without a partial write. The vector has exactly the offered size.
    for (std::size_t size = 0; size < sabm_via_two.size(); size++) {
        SCOPED_TRACE(size);
        bytes out(size, 0x5A);
        EXPECT_EQ(encode(f, out), -1);
        EXPECT_EQ(out, bytes(size, 0x5A));
    }
    // The other side of the limit: a buffer with no byte to spare is enough, and the return value
    // is the frame length.
    bytes exact(sabm_via_two.size());
    EXPECT_EQ(encode(f, exact), int(sabm_via_two.size()));
}

// --- call texts ----------------------------------------------------------

struct call_case {
    // For a rejected input text is null and must not be compared; the test reads it only when rc
    // is 0.
    const char* in;
    int rc;
    const char* text;       // call_text of the result
};

// Typed calls are treated more freely than received ones: lower case is raised here, while decode
// refuses it. The SSID takes one or two digits up to 15, so "-08" is 8 but "-015" is refused for
// its third digit. An SSID of 0 is accepted and vanishes from the text.
const call_case call_cases[] = {
    {"DB0XYZ-8", 0, "DB0XYZ-8"},
    {"db0xyz", 0, "DB0XYZ"},
    {"DB0XYZ-0", 0, "DB0XYZ"},
    {"DB0XYZ-15", 0, "DB0XYZ-15"},
    {"DB0XYZ-08", 0, "DB0XYZ-8"},
    {"BEACON", 0, "BEACON"},
    {"A", 0, "A"},
    {"DB0XYZ-16", -1, nullptr},
    {"DB0XYZA", -1, nullptr},
    {"", -1, nullptr},
    {"-1", -1, nullptr},
    {"DB0XYZ-", -1, nullptr},
    {"DB0XYZ-1x", -1, nullptr},
    {"DB0XYZ-015", -1, nullptr},
    {"DB/XYZ", -1, nullptr},
    {"DB0XYZ ", -1, nullptr},
    {"DB0XYZ-1-2", -1, nullptr},
};

TEST(Ax25Call, ParseAndText)
{
    for (const auto& c : call_cases) {
        SCOPED_TRACE(c.in);
        callsign cs;
        // Presets all three fields, so the test sees both outcomes: success replaces them and
        // clears the bit, failure leaves call and SSID as they were.
        std::strcpy(cs.call, "KEEP");
        cs.ssid = 7;
        cs.bit = true;
        ASSERT_EQ(parse_call(c.in, cs), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(text(cs), c.text);
            EXPECT_FALSE(cs.bit);
        } else {
            EXPECT_EQ(text(cs), "KEEP-7") << "unchanged";
        }
    }
    // A null text is an error like an empty one, not a crash.
    callsign none;
    EXPECT_EQ(parse_call(nullptr, none), -1);
}

} // namespace
} // namespace vm::ax25
