// The coder under the real scheduler (virtual clock): the lock "huffman"
// makes a second task wait until the first has released its coder, the
// tables live in task memory under their tags, and the file forms work
// through the semaphore layer with their yields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "forward/crc.h"
#include "forward/lzhuf.h"
#include "forward/lzhuf_samples.h"
#include "kernel/memory.h"
#include "kernel/task.h"
#include "platform/clock.h"

namespace {

using lzhtest::bytes;

std::vector<std::string> g_log;
int g_tagged = 0;          // "hu" blocks of the current task seen while prepared
int g_tagged_after = 0;    // and after release

int pos(const std::string& what)
{
    for (std::size_t i = 0; i < g_log.size(); i++)
        if (g_log[i] == what)
            return int(i);
    ADD_FAILURE() << "no event " << what;
    return -1;
}

int hu_blocks_of_current_task()
{
    int n = 0;
    for (int i = 0; i < vm::MAXBLOCKS; i++) {
        vm::memblock_info info{};
        if (vm::memblock_at(i, info) && info.owner == vm::tasknum() &&
            info.tag[0] == 'h' && info.tag[1] == 'u')
            n++;
    }
    return n;
}

bytes slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

// Parameter: the task's letter. Compresses mail.txt into <letter>.lha and back,
// holding the coder across a sleep so that the other task has to wait.
void coder_task(char* param)
{
    const std::string me = param;
    g_log.push_back(me + " wants");
    vm::crcfbb crc;
    vm::lzhuf coder;
    if (coder.prepare(&crc) != 0) {
        g_log.push_back(me + " failed");
        return;
    }
    g_log.push_back(me + " in");
    g_tagged = hu_blocks_of_current_task();
    const std::string packed = me + ".lha", plain = me + ".out";
    int rc = coder.compress("mail.txt", packed.c_str());
    vm::wdelay(3000);
    rc |= coder.decompress(packed.c_str(), plain.c_str(), 0);
    g_log.push_back(me + (rc == 0 ? " out" : " error"));
    coder.release();
    g_tagged_after = hu_blocks_of_current_task();
}

void two_coders(char*)
{
    vm::newprocess(0, 0, coder_task, "a");
    vm::newprocess(0, 0, coder_task, "b");
}

class LzhufTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vm_lzhtask.XXXXXX";
        dir = ::mkdtemp(tmpl);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::filesystem::create_directory("trace");
        vm::platform::set_virtual_clock(true);
        g_log.clear();
    }
    void TearDown() override
    {
        vm::platform::set_virtual_clock(false);
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::filesystem::path old;
};

TEST_F(LzhufTasks, TwoTasksCompressingAtOnceRunOneAfterTheOther)
{
    const bytes mail = lzhtest::mail_text(50000);
    std::ofstream("mail.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(mail.data()), std::streamsize(mail.size()));
    vm::maintask_with(two_coders, "test", 0);

    ASSERT_EQ(g_log.size(), 6u);
    EXPECT_LT(pos("a in"), pos("b wants"));
    EXPECT_LT(pos("b wants"), pos("a out"));      // b asked while a held the coder
    EXPECT_LT(pos("a out"), pos("b in"));         // and got it only afterwards
    EXPECT_LT(pos("b in"), pos("b out"));
    EXPECT_EQ(g_tagged, 8);                       // "hu1".."hu8" in task memory
    EXPECT_EQ(g_tagged_after, 0);
    EXPECT_EQ(slurp("a.out"), mail);
    EXPECT_EQ(slurp("b.out"), mail);
    EXPECT_EQ(slurp("a.lha"), slurp("b.lha"));
}

// A task that ends while holding a coder leaves the lock to the kernel's
// clean-up; the next task must still get it.
void holder_ends(char*)
{
    // Never destroyed on purpose: static storage, so no leak report either.
    alignas(vm::lzhuf) static unsigned char room[sizeof(vm::lzhuf)];
    auto* kept = new (room) vm::lzhuf;
    if (kept->prepare(nullptr) == 0)
        g_log.push_back("held");
}

void next_coder(char*)
{
    vm::lzhuf coder;
    g_log.push_back(coder.prepare(nullptr) == 0 ? "next in" : "next failed");
}

void holder_then_next(char*)
{
    vm::newprocess(0, 0, holder_ends, "");
    vm::wdelay(100);
    vm::newprocess(0, 0, next_coder, "");
}

TEST_F(LzhufTasks, LockOfAnEndedTaskIsFreed)
{
    vm::maintask_with(holder_then_next, "test", 0);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "held");
    EXPECT_EQ(g_log[1], "next in");
}

} // namespace
