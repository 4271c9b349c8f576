// bench_lzhuf.cpp — LZHUF throughput, file to file, against the plain
// reference coder of the tests (one bit at a time through the tree, getc and
// putc for every byte). Both must produce identical bytes; the program stops
// before measuring if they do not. Rates are of uncompressed bytes.
//
// The *Speedup benchmarks run both coders in turns, at least 64 KB per turn,
// and report our speed over the reference's ("speedup"): on a shared machine
// the load changes between separate benchmarks, so only a ratio measured side
// by side is worth comparing.
//
// Each call writes a new target, which is then deleted, as the box does with
// its temporary files (the deletion is timed too, for both coders). The
// *SpeedupRewrite benchmarks truncate and rewrite one target instead, which
// the box never does: ext4 then starts writing the data back when the file is
// closed, 60 us for 2 KB and 300 us or more for 64 KB, on both sides.
//
// The *SpeedupMemory benchmarks do the same without the file system. The
// reference then reads and writes fmemopen streams (still getc and putc for
// every byte, its output buffer allocated once, as our output vector is);
// ours uses its memory form.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <time.h>
#include <unistd.h>

#include "../tests/forward/lzhuf_reference.h"
#include "../tests/forward/lzhuf_samples.h"
#include "forward/lzhuf.h"

namespace {

namespace fs = std::filesystem;
using lzhtest::bytes;

struct workload {
    std::string plain;     // path of the uncompressed file
    std::string packed;    // its compressed form
    std::string out;       // scratch target
    std::size_t size;
    bytes data;            // the plain bytes, for the memory forms
    bytes code;            // their compressed form
};

const fs::path& workdir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("vm_bench_lzh_" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] { fs::remove_all(workdir()); });
        return d;
    }();
    return dir;
}

bytes read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

void write_file(const std::string& path, const bytes& data)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

bytes binary_data(std::size_t n)
{
    bytes exe = read_file("/proc/self/exe");    // machine code and tables
    if (exe.size() < n)
        return lzhtest::random_bytes(n, 64);
    return bytes(exe.begin(), exe.begin() + long(n));
}

void ref_compress(const std::string& in, const std::string& out, std::size_t size)
{
    FILE* fi = std::fopen(in.c_str(), "rb");
    FILE* fo = std::fopen(out.c_str(), "wb");
    auto e = std::make_unique<lzhref::encoder<2048>>();
    e->run(fi, fo, std::uint32_t(size));
    std::fclose(fi);
    std::fclose(fo);
}

void ref_decompress(const std::string& in, const std::string& out)
{
    FILE* fi = std::fopen(in.c_str(), "rb");
    FILE* fo = std::fopen(out.c_str(), "wb");
    auto d = std::make_unique<lzhref::decoder>();
    d->run(fi, fo);
    std::fclose(fi);
    std::fclose(fo);
}

// The reference over memory: fmemopen streams on the input and on buf for
// the output. Returns the number of bytes written.
std::size_t ref_compress_mem(const bytes& in, bytes& buf)
{
    FILE* fi = ::fmemopen(const_cast<std::uint8_t*>(in.data()), in.size(), "rb");
    FILE* fo = ::fmemopen(buf.data(), buf.size(), "wb");
    if (!fi || !fo)
        std::abort();
    auto e = std::make_unique<lzhref::encoder<2048>>();
    e->run(fi, fo, std::uint32_t(in.size()));
    std::fflush(fo);
    std::size_t n = std::size_t(std::ftell(fo));
    std::fclose(fi);
    std::fclose(fo);
    return n;
}

std::size_t ref_decompress_mem(const bytes& in, bytes& buf)
{
    FILE* fi = ::fmemopen(const_cast<std::uint8_t*>(in.data()), in.size(), "rb");
    FILE* fo = ::fmemopen(buf.data(), buf.size(), "wb");
    if (!fi || !fo)
        std::abort();
    auto d = std::make_unique<lzhref::decoder>();
    d->run(fi, fo);
    std::fflush(fo);
    std::size_t n = std::size_t(std::ftell(fo));
    std::fclose(fi);
    std::fclose(fo);
    return n;
}

// Room for either coder's output of w (the code of incompressible data is
// at most a little longer than the data).
bytes out_buffer(const workload& w) { return bytes(w.size + w.size / 4 + 64); }

bool same(const bytes& buf, std::size_t n, const bytes& want)
{
    return n == want.size() && std::equal(want.begin(), want.end(), buf.begin());
}

// The memory forms of both coders must give the same bytes as the files.
void check_memory(const std::string& name, const workload& w)
{
    vm::lzhuf coder;
    bytes ours, buf = out_buffer(w);
    if (coder.prepare(nullptr) != 0 || coder.compress(w.data, ours) != 0 || ours != w.code ||
        !same(buf, ref_compress_mem(w.data, buf), w.code)) {
        std::fprintf(stderr, "%s: compressed bytes in memory differ\n", name.c_str());
        std::abort();
    }
    ours.clear();
    if (coder.decompress(w.code, ours) != 0 || ours != w.data ||
        !same(buf, ref_decompress_mem(w.code, buf), w.data)) {
        std::fprintf(stderr, "%s: decompressed bytes in memory differ\n", name.c_str());
        std::abort();
    }
}

// Builds the files once and checks that both coders agree in both directions.
const workload& load(const std::string& name, const bytes& data)
{
    static std::map<std::string, workload> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    workload w{(workdir() / name).string(), (workdir() / (name + ".lha")).string(),
               (workdir() / (name + ".out")).string(), data.size(), data, {}};
    write_file(w.plain, data);
    vm::lzhuf coder;
    if (coder.prepare(nullptr) != 0 || coder.compress(w.plain.c_str(), w.packed.c_str()) != 0)
        std::abort();
    ref_compress(w.plain, w.out, data.size());
    if (read_file(w.out) != read_file(w.packed)) {
        std::fprintf(stderr, "%s: compressed bytes differ from the reference\n", name.c_str());
        std::abort();
    }
    ref_decompress(w.packed, w.out);
    bytes back = read_file(w.out);
    if (coder.decompress(w.packed.c_str(), w.out.c_str(), 0) != 0 || read_file(w.out) != data ||
        back != data) {
        std::fprintf(stderr, "%s: decompressed bytes differ\n", name.c_str());
        std::abort();
    }
    w.code = read_file(w.packed);
    check_memory(name, w);
    return cache.emplace(name, w).first->second;
}

const workload& mail(std::size_t n) { return load("mail" + std::to_string(n), lzhtest::mail_text(n)); }
const workload& binary64k() { return load("bin65536", binary_data(65536)); }

const workload& pick(const benchmark::State& st)
{
    return st.range(0) == 0 ? binary64k() : mail(std::size_t(st.range(0)));
}

void label(benchmark::State& st, const workload& w)
{
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(w.size));
    st.SetLabel(st.range(0) == 0 ? "binary 64K" : "mail " + std::to_string(w.size));
}

// What happens to the target after each call of either coder.
enum class target_use { fresh, rewrite };

void done_with(const workload& w, target_use use)
{
    if (use == target_use::fresh)
        ::unlink(w.out.c_str());
}

void BM_Compress(benchmark::State& st)
{
    const workload& w = pick(st);
    vm::lzhuf coder;
    if (coder.prepare(nullptr) != 0)
        std::abort();
    for (auto _ : st) {
        benchmark::DoNotOptimize(coder.compress(w.plain.c_str(), w.out.c_str()));
        done_with(w, target_use::fresh);
    }
    label(st, w);
}

void BM_CompressReference(benchmark::State& st)
{
    const workload& w = pick(st);
    for (auto _ : st) {
        ref_compress(w.plain, w.out, w.size);
        done_with(w, target_use::fresh);
    }
    label(st, w);
}

void BM_Decompress(benchmark::State& st)
{
    const workload& w = pick(st);
    vm::lzhuf coder;
    if (coder.prepare(nullptr) != 0)
        std::abort();
    for (auto _ : st) {
        benchmark::DoNotOptimize(coder.decompress(w.packed.c_str(), w.out.c_str(), 0));
        done_with(w, target_use::fresh);
    }
    label(st, w);
}

void BM_DecompressReference(benchmark::State& st)
{
    const workload& w = pick(st);
    for (auto _ : st) {
        ref_decompress(w.packed, w.out);
        done_with(w, target_use::fresh);
    }
    label(st, w);
}

double thread_seconds()
{
    timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Times `ours` and `ref` in turns; reports both rates and their ratio. A turn
// repeats a small input, so that neither coder is measured just after the
// other has filled the caches and branch predictors with its own state.
template <typename Ours, typename Ref>
void paired(benchmark::State& st, const workload& w, Ours ours, Ref ref)
{
    const std::size_t turn = w.size < 65536 ? 65536 / w.size : 1;
    double t_ours = 0, t_ref = 0;
    for (auto _ : st) {
        const double t0 = thread_seconds();
        for (std::size_t i = 0; i < turn; i++)
            ours();
        const double t1 = thread_seconds();
        for (std::size_t i = 0; i < turn; i++)
            ref();
        t_ours += t1 - t0;
        t_ref += thread_seconds() - t1;
    }
    const double mb = double(st.iterations() * turn) * double(w.size) / (1024.0 * 1024.0);
    st.counters["ours_MB/s"] = mb / t_ours;
    st.counters["ref_MB/s"] = mb / t_ref;
    st.counters["speedup"] = t_ref / t_ours;
    st.SetLabel(st.range(0) == 0 ? "binary 64K" : "mail " + std::to_string(w.size));
}

enum class direction { compress, decompress };

void files_paired(benchmark::State& st, direction d, target_use use)
{
    const workload& w = pick(st);
    vm::lzhuf coder;
    if (coder.prepare(nullptr) != 0)
        std::abort();
    const bool pack = d == direction::compress;
    paired(st, w,
           [&] {
               benchmark::DoNotOptimize(pack ? coder.compress(w.plain.c_str(), w.out.c_str())
                                             : coder.decompress(w.packed.c_str(), w.out.c_str(), 0));
               done_with(w, use);
           },
           [&] {
               if (pack)
                   ref_compress(w.plain, w.out, w.size);
               else
                   ref_decompress(w.packed, w.out);
               done_with(w, use);
           });
}

void memory_paired(benchmark::State& st, direction d)
{
    const workload& w = pick(st);
    vm::lzhuf coder;
    if (coder.prepare(nullptr) != 0)
        std::abort();
    const bool pack = d == direction::compress;
    bytes ours, buf = out_buffer(w);
    ours.reserve(buf.size());
    paired(st, w,
           [&] {
               ours.clear();
               benchmark::DoNotOptimize(pack ? coder.compress(w.data, ours) : coder.decompress(w.code, ours));
           },
           [&] {
               benchmark::DoNotOptimize(pack ? ref_compress_mem(w.data, buf) : ref_decompress_mem(w.code, buf));
           });
}

void BM_CompressSpeedup(benchmark::State& st) { files_paired(st, direction::compress, target_use::fresh); }
void BM_DecompressSpeedup(benchmark::State& st) { files_paired(st, direction::decompress, target_use::fresh); }
void BM_CompressSpeedupRewrite(benchmark::State& st)
{
    files_paired(st, direction::compress, target_use::rewrite);
}
void BM_DecompressSpeedupRewrite(benchmark::State& st)
{
    files_paired(st, direction::decompress, target_use::rewrite);
}
void BM_CompressSpeedupMemory(benchmark::State& st) { memory_paired(st, direction::compress); }
void BM_DecompressSpeedupMemory(benchmark::State& st) { memory_paired(st, direction::decompress); }

// Argument: mail text size, or 0 for 64 KB of binary data.
#define LZH_SIZES ->Arg(2048)->Arg(100 * 1024)->Arg(1024 * 1024)->Arg(0)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Compress) LZH_SIZES;
BENCHMARK(BM_CompressReference) LZH_SIZES;
BENCHMARK(BM_Decompress) LZH_SIZES;
BENCHMARK(BM_DecompressReference) LZH_SIZES;
BENCHMARK(BM_CompressSpeedup) LZH_SIZES;
BENCHMARK(BM_DecompressSpeedup) LZH_SIZES;
BENCHMARK(BM_CompressSpeedupRewrite) LZH_SIZES;
BENCHMARK(BM_DecompressSpeedupRewrite) LZH_SIZES;
BENCHMARK(BM_CompressSpeedupMemory) LZH_SIZES;
BENCHMARK(BM_DecompressSpeedupMemory) LZH_SIZES;

} // namespace
