// lang_speech.cpp — the default language table "speech.vmr": for each
// language code the call prefixes whose users get it, for amateur calls (ham)
// and for CB calls.
#include "commands/output.h"

namespace vm {

namespace {

const char* const HAM =
    "GB A EI G K M N VE VK W\r\n"
    "CT CS CT CU PY\r\n"
    "DL DB DC DD DEU DF DG DH DJ DK DL DM DN DO OE HB IN3 IW3\r\n"
    "EA EA EB EC ED XE LU CE\r\n"
    "FF F ON 3A 3C VE2 VA2 VE9 T\r\n"
    "HA HA HG\r\n"
    "HRV 9A T9 Z3\r\n"
    "I I HV\r\n"
    "JA JA JD JE JF JG JH JI JK JL JM JN JO JP JQ JR JS 7K 7L 7M 7N 8J 8K 8L 8M 8N\r\n"
    "LX LX\r\n"
    "NL PD PE PA PB PI\r\n"
    "OK OK\r\n"
    "OM OM\r\n"
    "PL SN SO SP SQ SR 3Z HF\r\n"
    "RUS R U EW EX EY EZ\r\n"
    "S5 S5 SVN SI\r\n"
    "TA TA\r\n"
    "TRK\r\n"
    "BAD\r\n"
    "BAY\r\n"
    "BW\r\n"
    "KL\r\n"
    "PF\r\n"
    "DLA\r\n";

const char* const CB =
    "GB AUS UK ENG SCO USA\r\n"
    "CT POR\r\n"
    "DL D DB DC DD DEU DF DG DH DJ DK DL DM DN DO AT HE\r\n"
    "EA ESP SPA\r\n"
    "FF FRA\r\n"
    "HA HUN\r\n"
    "HRV CRO\r\n"
    "I ITA IT\r\n"
    "JA JAP\r\n"
    "LX LUX\r\n"
    "NL NL BEL\r\n"
    "OK CZ\r\n"
    "OM\r\n"
    "PL POL\r\n"
    "RUS RUS\r\n"
    "S5 SLO\r\n"
    "TA TUR\r\n"
    "TRK\r\n"
    "BAD\r\n"
    "BAY\r\n"
    "BW\r\n"
    "KL\r\n"
    "PF\r\n"
    "DLA\r\n";

} // namespace

const char* speech_default(int cb) { return cb ? CB : HAM; }

} // namespace vm
