// l2_telnet.cpp — telnet commands, option answers and line ends (see l2_telnet.h).
#include "link/l2_telnet.h"

namespace vm::l2 {

namespace {

enum parse_state : std::uint8_t { S_DATA = 0, S_IAC, S_OPT, S_SB, S_SB_IAC };
constexpr std::uint8_t CR = 13, LF = 10;

bool known(std::uint8_t opt) { return opt == OPT_BINARY || opt == OPT_ECHO || opt == OPT_SGA; }

void send3(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t opt) {
    out.push_back(IAC);
    out.push_back(verb);
    out.push_back(opt);
}

// One answer per change of state, none for a request of the current state
// (RFC 854), so two agents never loop.
void negotiate(telnet_codec& c, std::uint8_t verb, std::uint8_t opt, std::vector<std::uint8_t>& reply) {
    switch (verb) {
    case DO:
        // ECHO is only ours to give while the port offers it (the password prompt).
        if (known(opt) && opt != OPT_ECHO) {
            if (!c.we[opt]) c.we[opt] = true, send3(reply, WILL, opt);
        } else if (!(known(opt) && c.we[opt])) {
            send3(reply, WONT, opt);
        }
        break;
    case DONT:
        if (known(opt) && c.we[opt]) c.we[opt] = false, send3(reply, WONT, opt);
        break;
    case WILL:
        if (opt == OPT_BINARY || opt == OPT_SGA) {
            if (!c.they[opt]) c.they[opt] = true, send3(reply, DO, opt);
        } else {
            send3(reply, DONT, opt);
        }
        break;
    case WONT:
        if (known(opt) && c.they[opt]) c.they[opt] = false, send3(reply, DONT, opt);
        break;
    default: break;
    }
}

void data_in(telnet_codec& c, std::uint8_t b, std::vector<std::uint8_t>& data) {
    if (!c.text || c.they[OPT_BINARY]) {
        data.push_back(b);
        return;
    }
    const bool after_cr = c.cr_in;
    c.cr_in = b == CR;
    if ((b == LF || b == 0) && after_cr) return;   // second half of CR LF / CR NUL
    data.push_back(b == LF ? CR : b);
}

} // namespace

telnet_codec telnet_codec_for(bool telnet, bool text) {
    telnet_codec c;
    c.telnet = telnet;
    c.text = text;
    return c;
}

void tn_input(telnet_codec& c, const std::uint8_t* in, int n, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& reply) {
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        switch (c.st) {
        case S_DATA:
            if (c.telnet && b == IAC) c.st = S_IAC;
            else data_in(c, b, data);
            break;
        case S_IAC:
            c.seen = true;
            if (b == IAC) {
                data_in(c, b, data);
                c.st = S_DATA;
            } else if (b >= WILL && b <= DONT) {
                c.verb = b;
                c.st = S_OPT;
            } else {
                c.st = b == SB ? S_SB : S_DATA;     // NOP, GA, AYT ... carry nothing for the box
            }
            break;
        case S_OPT:
            negotiate(c, c.verb, b, reply);
            c.st = S_DATA;
            break;
        case S_SB:
            if (b == IAC) c.st = S_SB_IAC;
            break;
        case S_SB_IAC:
            c.st = b == SE ? S_DATA : S_SB;
            break;
        default: c.st = S_DATA; break;
        }
    }
}

void tn_output(telnet_codec& c, const std::uint8_t* in, int n, std::vector<std::uint8_t>& out) {
    const bool text = c.text && !c.we[OPT_BINARY];
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        const bool after_cr = c.cr_out;
        c.cr_out = b == CR;
        if (text && b == LF && after_cr) continue;      // the box's own CR LF: already sent
        if (c.telnet && b == IAC) out.push_back(IAC);
        out.push_back(b);
        if (text && b == CR) out.push_back(LF);
    }
}

void tn_echo(telnet_codec& c, bool on, std::vector<std::uint8_t>& out) {
    if (c.we[OPT_ECHO] == on) return;
    c.we[OPT_ECHO] = on;
    send3(out, on ? WILL : WONT, OPT_ECHO);
}

} // namespace vm::l2
