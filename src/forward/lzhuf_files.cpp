// lzhuf_files.cpp — compress() and decompress() over files and over memory:
// the byte source and sink, their chunking and yields, and clean-up after a
// failure.
#include <cstdio>

#include <sys/stat.h>

#include "forward/lzhuf.h"
#include "forward/lzhuf_private.h"
#include "kernel/sema.h"
#include "kernel/task.h"

namespace vm {

namespace lzh {

bool byte_source::refill()
{
    if (error || !fill)
        return false;
    long got = fill(src, buf, chunk);
    if (yields)
        wait_event(EV_SLICE);
    if (got <= 0) {
        if (got < 0)
            error = true;
        fill = nullptr;           // at the end: do not ask again
        p = end = buf;
        return false;
    }
    p = buf;
    end = buf + got;
    return true;
}

void byte_sink::flush()
{
    unsigned n = unsigned(p - buf);
    if (n == 0)
        return;
    if (crc)
        crc->add(buf, n);
    if (!error && write(dst, buf, n) < 0)
        error = true;
    p = buf;
    if (yields)
        wait_event(EV_SLICE);
}

} // namespace lzh

namespace {

using namespace lzh;

struct file_src { FILE* f; std::uint64_t total; };
struct mem_src { const std::uint8_t* p; std::size_t left; };

long file_fill(void* s, std::uint8_t* buf, unsigned n)
{
    auto* fs = static_cast<file_src*>(s);
    if (std::feof(fs->f))
        return 0;                 // fread would ask the system once more
    std::size_t got = std::fread(buf, 1, n, fs->f);
    fs->total += got;
    if (got == 0 && std::ferror(fs->f))
        return -1;
    return long(got);
}

long mem_fill(void* s, std::uint8_t* buf, unsigned n)
{
    auto* ms = static_cast<mem_src*>(s);
    std::size_t got = ms->left < n ? ms->left : n;
    if (got == 0)
        return 0;
    std::memcpy(buf, ms->p, got);
    ms->p += got;
    ms->left -= got;
    return long(got);
}

int file_write(void* d, const std::uint8_t* buf, unsigned n)
{
    return std::fwrite(buf, 1, n, static_cast<FILE*>(d)) == n ? 0 : -1;
}

int vector_write(void* d, const std::uint8_t* buf, unsigned n)
{
    static_cast<std::vector<std::uint8_t>*>(d)->insert(
        static_cast<std::vector<std::uint8_t>*>(d)->end(), buf, buf + n);
    return 0;
}

// Inside the scheduler files go through the semaphore layer. Outside it the
// coder moves whole large chunks, so a stdio buffer would only add a copy,
// a malloc and an fstat per file.
FILE* open_file(bool standalone, const char* path, const char* mode)
{
    if (!standalone)
        return s_fopen(path, mode);
    FILE* f = std::fopen(path, mode + 1);
    if (f)
        std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

void close_file(bool standalone, FILE* f)
{
    if (standalone)
        std::fclose(f);
    else
        s_fclose(f);
}

// Source and sink share the "hu8" buffer, one half each; inside the
// scheduler they work in 256-byte chunks and yield after each.
void setup(const lzh_tables& t, bool standalone, crc16* crc, byte_source& in, byte_sink& out)
{
    const unsigned chunk = iochunk(standalone);
    in.buf = t.iobuf;
    in.chunk = chunk;
    in.yields = !standalone;
    out.init(t.iobuf + chunk, chunk);
    out.yields = !standalone;
    out.crc = crc;
}

void erase_file(bool standalone, const char* path)
{
    if (standalone)
        std::remove(path);
    else
        s_erase(path);
}

// The part both file forms share once the source is open: open the target,
// run the coder between the two files, close both and erase a target left
// half-written. The source is closed on every path.
template <class Coder>
lzh_error code_files(const lzh_tables& t, bool standalone, crc16* crc, FILE* fin,
                     const char* target, Coder coder)
{
    FILE* fout = open_file(standalone, target, "swb");
    if (!fout) {
        close_file(standalone, fin);
        return lzh_error::open_target;
    }
    byte_source in;
    byte_sink out;
    setup(t, standalone, crc, in, out);
    file_src fs{fin, 0};
    in.fill = file_fill;
    in.src = &fs;
    out.write = file_write;
    out.dst = fout;
    lzh_error err = coder(in, out, fs);
    if (std::fflush(fout) != 0 || std::ferror(fout))
        if (err == lzh_error::none)
            err = lzh_error::write_target;
    close_file(standalone, fin);
    close_file(standalone, fout);
    if (err != lzh_error::none)
        erase_file(standalone, target);
    return err;
}

// The same for the memory forms: the coder reads data and appends to out_r.
template <class Coder>
lzh_error code_memory(const lzh_tables& t, bool standalone, crc16* crc,
                      std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out_r,
                      Coder coder)
{
    byte_source in;
    byte_sink out;
    setup(t, standalone, crc, in, out);
    mem_src ms{data.data(), data.size()};
    in.fill = mem_fill;
    in.src = &ms;
    out.write = vector_write;
    out.dst = &out_r;
    return coder(in, out);
}

} // namespace


int lzhuf::compress(const char* source, const char* target)
{
    if (!ready())
        return fail(lzh_error::not_prepared);
    _error = lzh_error::none;
    FILE* fin = open_file(_standalone, source, "srb");
    if (!fin)
        return fail(lzh_error::open_source);
    // The length goes first, so only a regular file of known size will do.
    struct stat st;
    long size = ::fstat(::fileno(fin), &st) == 0 && S_ISREG(st.st_mode) ? long(st.st_size) : -1;
    lzh_error err = size < 0 ? lzh_error::read_source
                  : size == 0 ? lzh_error::empty_source
                  : size > long(LZH_MAXLENGTH) ? lzh_error::too_large
                  : lzh_error::none;
    if (err != lzh_error::none) {
        close_file(_standalone, fin);
        return fail(err);
    }
    lzh_tables t = tables();
    err = code_files(t, _standalone, _crc, fin, target,
                     [&](byte_source& in, byte_sink& out, const file_src& fs) {
        lzh_error e = lzh_error(encode(t, in, out, std::uint32_t(size)));
        if (e == lzh_error::none && fs.total != std::uint64_t(size))
            e = lzh_error::read_source;        // the file changed under us
        return e;
    });
    return err == lzh_error::none ? 0 : fail(err);
}

int lzhuf::decompress(const char* source, const char* target, long skip)
{
    if (!ready())
        return fail(lzh_error::not_prepared);
    _error = lzh_error::none;
    if (skip < 0)
        return fail(lzh_error::bad_length);
    FILE* fin = open_file(_standalone, source, "srb");
    if (!fin)
        return fail(lzh_error::open_source);
    if (skip != 0 && std::fseek(fin, skip, SEEK_SET) != 0) {
        close_file(_standalone, fin);
        return fail(lzh_error::bad_length);
    }
    lzh_tables t = tables();
    lzh_error err = code_files(t, _standalone, _crc, fin, target,
                               [&](byte_source& in, byte_sink& out, const file_src&) {
        return lzh_error(decode(t, in, out));
    });
    return err == lzh_error::none ? 0 : fail(err);
}

int lzhuf::compress(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out_r)
{
    if (!ready())
        return fail(lzh_error::not_prepared);
    _error = lzh_error::none;
    if (data.empty())
        return fail(lzh_error::empty_source);
    if (data.size() > LZH_MAXLENGTH)
        return fail(lzh_error::too_large);
    lzh_tables t = tables();
    lzh_error err = code_memory(t, _standalone, _crc, data, out_r,
                                [&](byte_source& in, byte_sink& out) {
        return lzh_error(encode(t, in, out, std::uint32_t(data.size())));
    });
    return err == lzh_error::none ? 0 : fail(err);
}

int lzhuf::decompress(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out_r)
{
    if (!ready())
        return fail(lzh_error::not_prepared);
    _error = lzh_error::none;
    lzh_tables t = tables();
    lzh_error err = code_memory(t, _standalone, _crc, data, out_r,
                                [&](byte_source& in, byte_sink& out) {
        return lzh_error(decode(t, in, out));
    });
    return err == lzh_error::none ? 0 : fail(err);
}

} // namespace vm
