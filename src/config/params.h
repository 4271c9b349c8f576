// params.h — the process-wide box parameter block, loaded from "init.vmr".
// Fields are named after their keys in lower case.
#pragma once

#include <cstdint>

namespace vm {

struct params_t {
    char boxadress[40] = "";     // BOXADDRESS, upper case
    char boxcall[7] = "";        // the part of the address before '.', '-'
    char boxheader[45] = "";
    char sysopcall[7] = "";
    int sysopbell = 0;
    int infolife = 999;
    int userlife = 999;
    int oldestfwd = 30;
    int oldestbeacon = 1;
    int tracelevel = 1;
    int fwdtrace = 0;
    char userpath[29] = "user";
    char infopath[29] = "info";
    int fwdssid = 8;
    int userquota = 0;
    int usvsense = 0;
    int watchdog = 6;
    int maxlogins = 0;
    int disable = 1;
    char defprompt[21] = "(%b)-->";
    int defhelp = 2;
    int deflines = 0;
    int deflf = 0;
    int defswaplf = 2;
    char defcmd[21] = "D";
    std::uint32_t opt[8] = {};   // DEFIDIR, DEFUDIR, DEFILIST, DEFULIST, DEFIREAD, DEFUREAD, DEFCHECK, DEFPS
    int mailbeacon = 1;
    int readlock = 0;
    int scrolldelay = 1;
    int timeslot = 2;
    int dosinput = 1;
    int userpw = 1;
    int remerase = 1;
    int eraselog = 0;
    int createboard = 1;
    std::uint32_t maxbids = 8388608;
    int fwdtimeout = 60;
    int usrtimeout = 0;
    char mycall[4][10] = {};     // MYCALL: up to 4 link calls
    int nopurge = 0;
    int savebroken = 0;
    int bidoffset = 0;
    int callformat = 0;
    int paclen = 0;
    int minpaclen = 40;
    int maxpaclen = 256;
    int altboardinfo = 0;
    int timeoutwarning = 1;
    int nounknownroute = 0;
    int asklogin = 0;
    int smoothheader = 0;
    int sfonly = 0;
    char m_filter[51] = "off";
    int oldumail = 0;
    int ltquery = 0;
    int defstatus = 0;
    int tellmode = 2;
    int holdtime = 0;
    int defrea = 0;
    int defhold = 0;
    int summertime = 1;
    int crtsave = 0;
    int pcisutc = 0;
    int stimeoffset = 1;
    int deffbbcheckmode = 0;
    std::int32_t loadtime = 0;   // when the block was last loaded
};

extern params_t par;

} // namespace vm
