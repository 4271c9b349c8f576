// checklist_read.cpp — opening the check list for use and walking it from the
// newest record backwards. Before any use the two files must agree; when they
// do not, the user is told to come back later and the job that mends them is
// started.
#include "store/checklist.h"

#include "commands/output.h"
#include "commands/session.h"
#include "kernel/fileutil.h"
#include "kernel/fname.h"
#include "kernel/memory.h"
#include "kernel/sema.h"
#include "kernel/task.h"
#include "kernel/trace.h"

#include <cstring>

namespace vm {

namespace {

constexpr unsigned BLOCKBYTES = CHECKBLOCK * INDEXRECORD;

long length_of(FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
}

int refuse(int report)
{
    if (report) putm(61);
    return 0;
}

} // namespace

std::int32_t checkrecord_time(const char* record)
{
    if (!record || record[0] <= ' ') return 0;
    char name[8];
    std::memcpy(name, record, 7);
    name[7] = 0;
    for (char c : name)
        if (c && c <= ' ') return 0;
    return f2time(name);
}

int checkrecord_shortboard(const char* record)
{
    return record[15] > ' ' && record[16] <= ' ' ? 1 : 0;
}

int checkreader::open(const char* op, int report)
{
    close();
    // A renumbering is running: its numbers are not there yet.
    if (s_status("checknum.$$$")) return refuse(report);
    list_ = s_fopen("check.vmr", "lrb");
    if (!list_) {
        const session_t* s = cursession();
        if (!s || !s->filebusy) checklist_reorg("C");
        return refuse(report);
    }
    const long bytes = length_of(list_);
    // A partial record (an append cut short) would shift every record after
    // it: only a rebuild mends that.
    if (bytes < 0 || bytes % INDEXRECORD) {
        trace(1, op, "check.vmr length %ld, force REORG C", bytes);
        close();
        checklist_reorg("C");
        return refuse(report);
    }
    records_ = bytes / INDEXRECORD;
    nums_ = s_fopen("checknum.vmr", "lrb");
    const long numbytes = nums_ ? length_of(nums_) : -1;
    if (!nums_ || numbytes != records_ * 4) {
        trace(1, op, "checknum.vmr not valid, force REORG N");
        close();
        checklist_reorg("N");
        return refuse(report);
    }
    block_ = static_cast<char*>(t_malloc(BLOCKBYTES, "chek"));
    if (!block_) {
        close();
        return refuse(report);
    }
    below_ = records_;
    left_ = 0;
    return 1;
}

void checkreader::close()
{
    if (list_) s_fclose(list_);
    if (nums_) s_fclose(nums_);
    if (block_) t_free(block_);
    list_ = nums_ = nullptr;
    block_ = nullptr;
    records_ = below_ = 0;
    left_ = 0;
}

// Reads the block before `below_`. 1 read, 0 at the start or on an error.
int checkreader::fill()
{
    if (!list_ || below_ <= 0) return 0;
    if (below_ < records_) wait_event(EV_YIELD);
    const long n = below_ < CHECKBLOCK ? below_ : CHECKBLOCK;
    const long first = below_ - n;
    unsigned char raw[CHECKBLOCK * 4];
    if (std::fseek(list_, first * INDEXRECORD, SEEK_SET) != 0 ||
        std::fread(block_, INDEXRECORD, std::size_t(n), list_) != std::size_t(n) ||
        std::fseek(nums_, first * 4, SEEK_SET) != 0 ||
        std::fread(raw, 4, std::size_t(n), nums_) != std::size_t(n)) {
        trace(2, "checkreader", "read at %ld", first);
        below_ = 0;
        return 0;
    }
    for (long i = 0; i < n; ++i) {
        const unsigned char* p = raw + 4 * i;
        numbers_[i] = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    }
    below_ = first;
    left_ = int(n);
    return 1;
}

const char* checkreader::prev(std::int32_t& number_r)
{
    for (;;) {
        if (left_ == 0 && !fill()) return nullptr;
        --left_;
        const char* rec = block_ + std::size_t(left_) * INDEXRECORD;
        if (rec[PURGEDPOS] == ' ') continue;
        number_r = numbers_[left_];
        return rec;
    }
}

} // namespace vm
