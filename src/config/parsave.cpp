// parsave.cpp — writes "init.vmr" in its canonical layout.
//
// The new file is written completely as "init.$$$" and synced before anything
// else is touched; the previous "init.vmr" is then copied to "init.bak" and
// replaced by one rename, so that after a crash or a failed write the box
// always finds a whole "init.vmr" (the old or the new one).
#include "config/hooks.h"
#include "config/params.h"
#include "config/params_private.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace vm {

namespace {

// Writes par as text that mbinitbef can read back, and puts it in place of the previous file.
// parsave first decides whether saving is allowed, then runs write_temp, keep_backup and the
// rename in that order; a failure before the rename leaves "init.vmr" as it was. write_lines sends
// its output through one writer that remembers the first error, so write_temp has to test for
// success only once, at the end.
constexpr const char* INIT = "init.vmr";
constexpr const char* TEMP = "init.$$$";
constexpr const char* BACKUP = "init.bak";

// False for any failure of stat, not only for a missing file.
bool exists(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0;
}

// Collects the lines of one save; after the first failed write it stays failed.
struct writer {
    // Borrowed: write_temp opens the stream and closes it.
    FILE* f;
    bool ok = true;
    // errno of the first failure, kept because later calls may overwrite errno.
    int err = 0;

    // The format is argument 2 for the compiler's check because the hidden object pointer counts
    // as argument 1.
    void put(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // Skipping all output after an error keeps err at its first cause and lets write_lines go
        // without checks.
        if (!ok)
            return;
        va_list ap;
        va_start(ap, format);
        const int n = std::vfprintf(f, format, ap);
        va_end(ap);
        if (n < 0 || std::ferror(f))
            fail();
    }

    // Must be called right after the failing call, while errno still belongs to it.
    void fail()
    {
        ok = false;
        err = errno;
    }
};

// The order of lines is part of the format, since a load applies them from top to bottom and some
// setters check against fields set earlier. Lines starting with ';' are skipped on loading.
void write_lines(writer& w)
{
    // Room for all 26 letters and the NUL.
    char letters[27];
    w.put("; --- mailbox ---\n");
    w.put("boxaddress %s\n", par.boxadress);
    w.put("boxheader %s\n", par.boxheader);
    w.put("sysopcall %s\n", par.sysopcall);
    // Stays behind boxaddress: set_callformat tests boxcall, which would still be the default if
    // this line came first. The value 0 is left out because a load starts from it anyway.
    if (par.callformat)
        w.put("callformat %d\n", par.callformat);
    w.put("savebroken %d\n", par.savebroken);
    w.put("infopath %s\n", par.infopath);
    w.put("userpath %s\n", par.userpath);
    w.put("remerase %u\n", unsigned(par.remerase));
    w.put("maxbids %lu\n", static_cast<unsigned long>(par.maxbids));
    if (par.bidoffset)
        w.put("bidoffset %u\n", unsigned(par.bidoffset));
    w.put("; --- packet interface ---\n");
    w.put("mycall");
    // Unused slots are left out, so the calls are packed together when the line is read back.
    for (const auto& call : par.mycall)
        if (*call)
            w.put(" %s", call);
    w.put("\n");
    w.put("fwdssid %u\n", unsigned(par.fwdssid));
    w.put("; --- timers ---\n");
    w.put("infolife %u\n", unsigned(par.infolife));
    w.put("userlife %u\n", unsigned(par.userlife));
    w.put("oldestfwd %u\n", unsigned(par.oldestfwd));
    w.put("oldestbeacon %u\n", unsigned(par.oldestbeacon));
    w.put("fwdtimeout %u\n", unsigned(par.fwdtimeout));
    w.put("usrtimeout %u\n", unsigned(par.usrtimeout));
    w.put("holdtime %u\n", unsigned(par.holdtime));
    w.put("; --- logging ---\n");
    w.put("tracelevel %u\n", unsigned(par.tracelevel));
    w.put("fwdtrace %u\n", unsigned(par.fwdtrace));
    // A constant; the key is accepted and ignored on loading.
    w.put("tcpiptrace %u\n", 0u);
    w.put("eraselog %u\n", unsigned(par.eraselog));
    w.put("; --- system ---\n");
    w.put("disable %d\n", par.disable);
    w.put("sfonly %d\n", par.sfonly);
    w.put("usvsense %d\n", par.usvsense);
    w.put("watchdog %d\n", par.watchdog);
    w.put("timeslot %d\n", par.timeslot);
    w.put("dosinput %d\n", par.dosinput);
    w.put("summertime %d\n", par.summertime);
    w.put("sysopbell %u\n", unsigned(par.sysopbell));
    w.put("crtsave %u\n", unsigned(par.crtsave));
    w.put("pcisutc %d\n", par.pcisutc);
    w.put("stimeoffset %d\n", par.stimeoffset);
    w.put("scrolldelay %d\n", par.scrolldelay);
    w.put("; --- user constraints ---\n");
    w.put("paclen %i\n", par.paclen);
    // Has to come before maxpaclen, whose setter compares with the minpaclen in force. With 100
    // and 120 saved, the reverse order would test 120 against the default 40.
    w.put("minpaclen %i\n", par.minpaclen);
    w.put("maxpaclen %i\n", par.maxpaclen);
    w.put("mailbeacon %d\n", par.mailbeacon);
    w.put("altboardinfo %d\n", par.altboardinfo);
    w.put("timeoutwarning %d\n", par.timeoutwarning);
    w.put("nounknownroute %d\n", par.nounknownroute);
    w.put("asklogin %d\n", par.asklogin);
    w.put("smoothheader %d\n", par.smoothheader);
    w.put("userquota %d\n", par.userquota);
    w.put("maxlogins %d\n", par.maxlogins);
    w.put("userpw %d\n", par.userpw);
    w.put("readlock %d\n", par.readlock);
    w.put("createboard %d\n", par.createboard);
    w.put("nopurge %u\n", unsigned(par.nopurge));
    w.put("ltquery %u\n", unsigned(par.ltquery));
    w.put("m_filter %s\n", par.m_filter);
    w.put("; --- server ---\n");
    w.put("tellmode %u\n", unsigned(par.tellmode));
    w.put("oldumail %u\n", unsigned(par.oldumail));
    w.put("defswaplf %u\n", unsigned(par.defswaplf));
    w.put("; --- user defaults ---\n");
    w.put("defstatus %u\n", unsigned(par.defstatus));
    w.put("deffbbcheckmode %u\n", unsigned(par.deffbbcheckmode));
    w.put("defprompt %s\n", par.defprompt);
    w.put("defcmd %s\n", par.defcmd);
    w.put("defhelp %u\n", unsigned(par.defhelp));
    w.put("deflines %u\n", unsigned(par.deflines));
    w.put("deflf %u\n", unsigned(par.deflf));
    // The order must match opt_kind, because the index also selects the mask in par.opt.
    static const char* const optkeys[] = {"defidir", "defudir", "defilist", "defulist",
                                          "defiread", "defuread", "defcheck", "defps"};
    for (int k = 0; k < 8; ++k) {
        // A mask with bits 0 and 3 gives "AD". A mask of 0 gives an empty value, which mbinitbef
        // skips on loading, so the default stays.
        params_detail::mask_letters(par.opt[k], letters);
        w.put("%s %s\n", optkeys[k], letters);
    }
    w.put("defrea %i\n", par.defrea);
    w.put("defhold %u\n", unsigned(par.defhold));
    w.put("defhttpsurface %d\n", 1);
}

// Writes the complete temporary file; 1 when it is whole on disk.
int write_temp()
{
    FILE* f = s_fopen(TEMP, "swt");
    if (!f) {
        trace(2, "mbparsave", "fopen errno=%d", errno);
        return 0;
    }
    s_fsetopt(f, 1);        // a task killed while writing leaves no half file
    writer w{f};
    write_lines(w);
    // Most output is still in the stream's buffer until now, so a full disk may show up only here.
    // fflush has to come first, as fsync covers only what has reached the kernel; if it fails,
    // fsync is not tried and errno stays that of the flush.
    if (w.ok && (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0))
        w.fail();
    s_fclose(f);
    if (!w.ok) {
        // Uses the saved error, since closing the file may have changed errno.
        trace(2, "mbparsave", "errno=%d", w.err);
        s_erase(TEMP);
        return 0;
    }
    return 1;
}

// The previous file as "init.bak"; the new one does not depend on it.
void keep_backup()
{
    // The older backup goes first, so if copying fails there is no "init.bak" at all rather than
    // an outdated one.
    s_erase(BACKUP);
    FILE* in = s_fopen(INIT, "srb");
    // Nothing to keep, as on the very first save.
    if (!in)
        return;
    FILE* out = s_fopen(BACKUP, "swb");
    if (out) {
        char buf[4096];
        std::size_t n;
        bool ok = true;
        // fread returns 0 both at the end and on an error, so ferror below has to tell them apart.
        // A short write ends the loop through ok.
        while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
            ok = std::fwrite(buf, 1, n, out) == n;
        if (!ok || std::ferror(in) || std::fflush(out) != 0) {
            trace(2, "mbparsave", "%s errno=%d", BACKUP, errno);
            ok = false;
        }
        s_fclose(out);
        // An incomplete copy is removed, after its stream has been closed.
        if (!ok)
            s_erase(BACKUP);
    }
    s_fclose(in);
}

} // namespace

int parsave()
{
    setfuncname("parsave");
    // Without a valid box call an existing file is not overwritten, so its settings survive a load
    // that found no usable address. If there is no file yet, one is written with the current
    // values for the sysop to edit.
    if (!params_detail::valid_call(par.boxcall) && exists(INIT)) {
        trace(2, "parsave", "BOXADDR not specified, not saved");
        return 0;
    }
    // On failure neither "init.vmr" nor "init.bak" has been touched.
    if (!write_temp())
        return 0;
    // Has to run before the rename, while "init.vmr" still holds the old content. Its failure is
    // traced but does not stop the save.
    keep_backup();
    if (s_rename(TEMP, INIT) != 0) {
        trace(2, "mbparsave", "rename errno=%d", errno);
        s_erase(TEMP);
        return 0;
    }
    // Reached only after a successful save; the hook is null until its subsystem installs a
    // function.
    if (cfghooks.own_hadr)
        cfghooks.own_hadr();
    return 1;
}

} // namespace vm
